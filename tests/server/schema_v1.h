// A database as the first version of the stores left it: their schema and their upsert, kept
// here as they were written then, so that the migration is tested on what old services really
// made, whatever the stores' own text becomes.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/codec.h"
#include "tests/server/test_database.h"

namespace schema_v1 {

// Rows are ranked by board, then score from highest, then the earliest achieved time, then the
// player, so two equal scores on a board are ordered by who sent theirs first.
inline constexpr const char* kSqliteSchema = R"(
CREATE TABLE best (
  player   TEXT    NOT NULL,  -- the player's 17-digit identity
  board    INTEGER NOT NULL,  -- 1..3
  name     TEXT    NOT NULL,  -- the name sent with this score
  score    INTEGER NOT NULL,
  kills    INTEGER NOT NULL,
  achieved INTEGER NOT NULL,  -- when the score was first sent, microseconds since 1970
  PRIMARY KEY (player, board)
);
CREATE INDEX best_rank ON best (board, score DESC, achieved, player);
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (1);
)";

// The update applies only when the new score is strictly higher, so an equal or lower score keeps
// the stored name, kills and achieved time; ?6 is the achieved time the caller binds.
inline constexpr const char* kSqliteUpsert = R"(
INSERT INTO best (player, board, name, score, kills, achieved) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";

// The old service made schema_version itself before running this.
inline constexpr const char* kPostgresVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)";
// Expects schema_version to exist already, since kPostgresVersionTable is run before it.
inline constexpr const char* kPostgresSchema = R"(
CREATE TABLE best (
  player   text    NOT NULL,  -- the player's 17-digit identity
  board    integer NOT NULL,  -- 1..3
  name     text    NOT NULL,  -- the name sent with this score
  score    bigint  NOT NULL,
  kills    bigint  NOT NULL,
  achieved bigint  NOT NULL,  -- when the score was first sent, microseconds since 1970
  PRIMARY KEY (player, board)
);
CREATE INDEX best_rank ON best (board, score DESC, achieved, player);
INSERT INTO schema_version VALUES (1);
)";

// Unlike the SQLite upsert, the achieved time comes from the database's clock in microseconds,
// which is why only five parameters are passed.
inline constexpr const char* kPostgresUpsert = R"(
INSERT INTO best (player, board, name, score, kills, achieved)
VALUES ($1, $2, $3, $4, $5, (extract(epoch FROM clock_timestamp()) * 1000000)::bigint)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";

// Makes the version-1 schema in the (empty) database and stores the submissions one after
// another, each in a transaction of its own, as a version-1 service did.
inline void Make(const TestDatabase& database, const std::vector<scores::Submission>& sent) {
  // Every failure throws a runtime_error whose message starts with "version 1: ".
  const auto fail = [](const std::string& why) { throw std::runtime_error("version 1: " + why); };
  if (database.backend() == Backend::kSqlite) {
    sqlite3* db = nullptr;
    // sqlite3_errmsg is read from the handle even when opening fails.
    if (sqlite3_open(database.db().c_str(), &db) != SQLITE_OK) fail(sqlite3_errmsg(db));
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, kSqliteSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(sqlite3_errmsg(db));
    }
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db, kSqliteUpsert, -1, &upsert, nullptr);
    for (const scores::Submission& s : sent) {
      // IMMEDIATE takes the write lock at the start of each submission's transaction.
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      // One timestamp per submission, so all boards stored from it share the same achieved time.
      const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      for (int b = 0; b < scores::kBoards; ++b) {
        const scores::BoardScore& entry = s.boards[static_cast<size_t>(b)];
        // Boards with no positive score get no row; for example, boards {0, 1234, 0} store one
        // row, for board 2.
        if (entry.score <= 0) continue;
        // SQLITE_TRANSIENT makes SQLite copy the strings, since they are bound once per board.
        sqlite3_bind_text(upsert, 1, s.identity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert, 2, b + 1);
        sqlite3_bind_text(upsert, 3, s.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert, 4, entry.score);
        sqlite3_bind_int64(upsert, 5, entry.kills);
        sqlite3_bind_int64(upsert, 6, now);
        if (sqlite3_step(upsert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        // Resetting lets the one prepared statement be bound again for the next board; each of its
        // six parameters is bound anew every time.
        sqlite3_reset(upsert);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    return;
  }
  PGconn* c = PQconnectdb(database.db().c_str());
  // Only PGRES_COMMAND_OK counts as success, so each statement run this way must return no rows.
  const auto exec = [&](const char* sql) {
    PGresult* r = PQexec(c, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) fail(PQerrorMessage(c));
  };
  // The version table and the schema are made in one transaction, so the schema and its version
  // row are committed together.
  exec("BEGIN");
  exec(kPostgresVersionTable);
  exec(kPostgresSchema);
  exec("COMMIT");
  for (const scores::Submission& s : sent) {
    exec("BEGIN");
    for (int b = 0; b < scores::kBoards; ++b) {
      const scores::BoardScore& entry = s.boards[static_cast<size_t>(b)];
      if (entry.score <= 0) continue;
      const std::string board = std::to_string(b + 1), score = std::to_string(entry.score),
                        kills = std::to_string(entry.kills);
      const char* values[] = {s.identity.c_str(), board.c_str(), s.name.c_str(), score.c_str(),
                              kills.c_str()};
      // The values go as text with no types given, leaving the server to infer each parameter's
      // type from the statement.
      PGresult* r = PQexecParams(c, kPostgresUpsert, 5, nullptr, values, nullptr, nullptr, 0);
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      if (!ok) fail(PQerrorMessage(c));
    }
    exec("COMMIT");
  }
  PQfinish(c);
}

}  // namespace schema_v1
