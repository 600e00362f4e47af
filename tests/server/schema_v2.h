// A database as the second version of the stores left it: version 1's (schema_v1.h) migrated by
// the version-2 step as it was written then (the players per board kept as data, the banned
// identities), so that the next migration is tested on what those services really made.
#pragma once

#include "tests/server/schema_v1.h"

namespace schema_v2 {

inline constexpr const char* kSqliteStep = R"(
CREATE TABLE board_count (board INTEGER PRIMARY KEY, players INTEGER NOT NULL);
INSERT INTO board_count (board, players)
  SELECT b.board, (SELECT count(*) FROM best WHERE best.board = b.board)
  FROM (SELECT 1 AS board UNION ALL SELECT 2 UNION ALL SELECT 3) AS b;
CREATE TRIGGER best_added AFTER INSERT ON best BEGIN
  UPDATE board_count SET players = players + 1 WHERE board = NEW.board;
END;
CREATE TRIGGER best_removed AFTER DELETE ON best BEGIN
  UPDATE board_count SET players = players - 1 WHERE board = OLD.board;
END;
CREATE TABLE banned (player TEXT PRIMARY KEY, since INTEGER NOT NULL);
UPDATE schema_version SET version = 2;
)";

inline constexpr const char* kPostgresStep = R"(
CREATE TABLE board_count (board integer PRIMARY KEY, players bigint NOT NULL);
INSERT INTO board_count (board, players)
  SELECT b, (SELECT count(*) FROM best WHERE best.board = b) FROM generate_series(1, 3) AS b;
CREATE FUNCTION best_count_added() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE board_count SET players = players + added.n
    FROM (SELECT board, count(*) AS n FROM added_rows GROUP BY board) AS added
    WHERE board_count.board = added.board;
  RETURN NULL;
END $$;
CREATE FUNCTION best_count_removed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE board_count SET players = players - removed.n
    FROM (SELECT board, count(*) AS n FROM removed_rows GROUP BY board) AS removed
    WHERE board_count.board = removed.board;
  RETURN NULL;
END $$;
CREATE TRIGGER best_added AFTER INSERT ON best REFERENCING NEW TABLE AS added_rows
  FOR EACH STATEMENT EXECUTE FUNCTION best_count_added();
CREATE TRIGGER best_removed AFTER DELETE ON best REFERENCING OLD TABLE AS removed_rows
  FOR EACH STATEMENT EXECUTE FUNCTION best_count_removed();
CREATE TABLE banned (player text PRIMARY KEY, since bigint NOT NULL);
UPDATE schema_version SET version = 2;
)";

// Version 1 with `sent` stored, then migrated to version 2.
inline void Make(const TestDatabase& database, const std::vector<scores::Submission>& sent) {
  schema_v1::Make(database, sent);
  database.Execute(database.backend() == Backend::kSqlite ? kSqliteStep : kPostgresStep);
}

}  // namespace schema_v2
