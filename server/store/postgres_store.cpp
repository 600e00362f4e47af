// The shared store: a PostgreSQL database that any number of service processes, on any number
// of machines, use at once. A best score is kept by one atomic upsert, so two services taking
// scores of the same player at the same moment never lose the better one. The time a score
// was reached is the database's clock, the one clock all services share. A group of
// submissions goes to the server in one round trip (libpq's pipeline mode) and commits as one
// transaction.
#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <utility>

#include "server/store/compress.h"
#include "server/store/pool.h"
#include "server/store/store.h"
#include "server/store/store_tuning.h"

namespace scores {
namespace {

static_assert(kBoards == 3, "the schema makes one count row per board, 1..3");
static_assert(kPlaces == 5, "the tables' statement shows five places");

// Every statement with data in it is prepared or sent with its values apart; only these
// constant texts are ever executed.

// Version 1: each player's best score per board (schema_version is made beforehand).
constexpr const char* kVersion1 = R"(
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

// Version 2: each board's number of players kept as data, counted once here and then kept by
// triggers on every insert and removal, whatever makes them (one call per statement, so a
// bulk insert costs one); and the banned identities. Writers lock the count rows of the
// boards they write first, in board order, so that transactions never wait on each other in
// a circle.
constexpr const char* kVersion2 = R"(
CREATE TABLE board_count (
  board   integer PRIMARY KEY,  -- 1..3
  players bigint  NOT NULL      -- rows of best on this board
);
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
CREATE TABLE banned (
  player text   PRIMARY KEY,  -- a 17-digit identity whose submissions are refused
  since  bigint NOT NULL      -- when it was banned, microseconds since 1970
);
UPDATE schema_version SET version = 2;
)";

// Version 3: every insert, improvement and removal of an entry numbered per board (the count
// row keeps the last number) and noted with its player, so that services keeping the ranks in
// memory follow the board; and the key the public player ids are made with. A writer holds
// its boards' count rows until it commits, so a board's numbers are committed in their order
// and a reader that sees one has seen every lower one.
constexpr const char* kVersion3Changes = R"(
ALTER TABLE board_count ADD COLUMN changes bigint NOT NULL DEFAULT 0;
CREATE TABLE best_change (
  board     integer NOT NULL,  -- 1..3
  change_no bigint  NOT NULL,  -- the board's change number, from 1
  player    text    NOT NULL,  -- whose entry was inserted, improved or removed
  PRIMARY KEY (board, change_no)
);
CREATE FUNCTION best_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  WITH counted AS (
    UPDATE board_count SET changes = board_count.changes + c.n
      FROM (SELECT board, count(*) AS n FROM changed_rows GROUP BY board) AS c
      WHERE board_count.board = c.board
      RETURNING board_count.board, board_count.changes - c.n AS before)
  INSERT INTO best_change (board, change_no, player)
    SELECT r.board, k.before + row_number() OVER (PARTITION BY r.board ORDER BY r.player),
           r.player
    FROM changed_rows r JOIN counted k ON k.board = r.board;
  RETURN NULL;
END $$;
CREATE TRIGGER best_change_added AFTER INSERT ON best REFERENCING NEW TABLE AS changed_rows
  FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
CREATE TRIGGER best_change_updated AFTER UPDATE ON best REFERENCING NEW TABLE AS changed_rows
  FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
CREATE TRIGGER best_change_removed AFTER DELETE ON best REFERENCING OLD TABLE AS changed_rows
  FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
CREATE TABLE shared_key (
  name  text PRIMARY KEY,  -- what the key is for
  value text NOT NULL
);
)";

// Version 3: replays and what they prove (see the SQLite store's version 3). A service holds
// the row of the replay it verifies locked (FOR UPDATE SKIP LOCKED) until it has stored the
// outcome, so that no other takes it meanwhile, and one that ends midway leaves it to the next.
constexpr const char* kVersion3Verify = R"(
CREATE TABLE verified_best (
  player      text    NOT NULL,
  board       integer NOT NULL,
  name        text    NOT NULL,
  score       bigint  NOT NULL,
  kills       bigint  NOT NULL,
  achieved    bigint  NOT NULL,
  replay      bytea   NOT NULL,
  replay_size integer NOT NULL,
  verified    bigint  NOT NULL,
  PRIMARY KEY (player, board)
);
CREATE INDEX verified_rank ON verified_best (board, score DESC, achieved, player);
ALTER TABLE board_count ADD COLUMN verified_players bigint NOT NULL DEFAULT 0;
CREATE FUNCTION verified_count_added() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE board_count SET verified_players = verified_players + added.n
    FROM (SELECT board, count(*) AS n FROM added_rows GROUP BY board) AS added
    WHERE board_count.board = added.board;
  RETURN NULL;
END $$;
CREATE FUNCTION verified_count_removed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE board_count SET verified_players = verified_players - removed.n
    FROM (SELECT board, count(*) AS n FROM removed_rows GROUP BY board) AS removed
    WHERE board_count.board = removed.board;
  RETURN NULL;
END $$;
CREATE TRIGGER verified_added AFTER INSERT ON verified_best REFERENCING NEW TABLE AS added_rows
  FOR EACH STATEMENT EXECUTE FUNCTION verified_count_added();
CREATE TRIGGER verified_removed AFTER DELETE ON verified_best
  REFERENCING OLD TABLE AS removed_rows
  FOR EACH STATEMENT EXECUTE FUNCTION verified_count_removed();
CREATE TABLE verify_queue (
  id      bigserial PRIMARY KEY,
  player  text    NOT NULL,
  board   integer NOT NULL,
  score   bigint  NOT NULL,
  address text    NOT NULL,
  bytes   bytea   NOT NULL,
  queued  bigint  NOT NULL
);
-- A proof changes how its player's entry shows (its mark): a change of the board as well.
CREATE TRIGGER verified_change_added AFTER INSERT ON verified_best
  REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
CREATE TRIGGER verified_change_updated AFTER UPDATE ON verified_best
  REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
CREATE TRIGGER verified_change_removed AFTER DELETE ON verified_best
  REFERENCING OLD TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION best_changed();
UPDATE schema_version SET version = 3;
)";

#define KX_RANKED "ORDER BY score DESC, achieved, player"
// Whether a replay proved the best of the row `t` (of `best`): its verified best is that score.
#define KX_PROVED(t)                                                                     \
  "EXISTS (SELECT 1 FROM verified_best v WHERE v.player = " t ".player AND v.board = " t \
  ".board AND v.score = " t ".score)"
#define KX_NOW "(extract(epoch FROM clock_timestamp()) * 1000000)::bigint"

// The count rows of the boards a write touches ($1, an array), locked in board order.
constexpr const char* kLockCounts =
    "SELECT board FROM board_count WHERE board = ANY ($1::integer[]) ORDER BY board FOR UPDATE";

// Submissions, one row per submission and board, in arrays: $1 the submission's number, $2
// its identity, $3 its name, $4 the board, $5 the score and $6 the kills (no identity twice).
// Answers for each submission whether the identity is banned (nothing is stored then), and
// whether a board's count or top places changed: a row was inserted, or an improved one ranks
// before the board's last shown place as it was (every part of the statement sees the tables
// as they were before it).
constexpr const char* kSubmit = R"(
WITH sent AS (
  SELECT r.i, r.player, r.name, r.board, r.score, r.kills,
         EXISTS (SELECT 1 FROM banned WHERE banned.player = r.player) AS banned
  FROM unnest($1::integer[], $2::text[], $3::text[], $4::integer[], $5::bigint[],
              $6::bigint[]) AS r (i, player, name, board, score, kills)),
last_place AS (
  SELECT b.board, p.score, p.achieved, p.player
  FROM (SELECT DISTINCT board FROM sent) AS b CROSS JOIN LATERAL (
    SELECT score, achieved, player FROM best WHERE best.board = b.board )" KX_RANKED R"(
    OFFSET 4 LIMIT 1) AS p),
kept AS (
  INSERT INTO best (player, board, name, score, kills, achieved)
  SELECT player, board, name, score, kills, )" KX_NOW R"(
  FROM sent WHERE score > 0 AND NOT banned ORDER BY i, board
  ON CONFLICT (player, board) DO UPDATE
    SET name = excluded.name, score = excluded.score, kills = excluded.kills,
        achieved = excluded.achieved
    WHERE excluded.score > best.score
  RETURNING player, board, score, achieved, xmax = 0 AS inserted)
SELECT s.i, bool_or(s.banned),
       coalesce(bool_or(k.player IS NOT NULL AND
                        (k.inserted OR p.board IS NULL OR
                         (-k.score, k.achieved, k.player) < (-p.score, p.achieved, p.player))),
                false)
FROM sent s LEFT JOIN kept k ON k.player = s.player AND k.board = s.board
     LEFT JOIN last_place p ON p.board = s.board
GROUP BY s.i)";

// Every board's top places and count, from one snapshot (one statement).
constexpr const char* kTables = R"(
SELECT c.board, c.players, t.name, t.score, t.kills
FROM board_count c LEFT JOIN LATERAL (
  SELECT name, score, kills, achieved, player FROM best WHERE best.board = c.board )" KX_RANKED R"(
  LIMIT 5) AS t ON true
ORDER BY c.board, t.score DESC, t.achieved, t.player)";

constexpr const char* kList =
    "SELECT b.player, b.name, b.score, b.kills, b.achieved, coalesce(v.score >= b.score, false) "
    "FROM best AS b LEFT JOIN verified_best AS v ON v.player = b.player AND v.board = b.board "
    "WHERE b.board = $1::integer ORDER BY b.score DESC, b.achieved, b.player LIMIT $2::bigint";

constexpr const char* kVerifiedTables = R"(
SELECT c.board, c.verified_players, t.name, t.score, t.kills
FROM board_count c LEFT JOIN LATERAL (
  SELECT name, score, kills, achieved, player FROM verified_best v
  WHERE v.board = c.board )" KX_RANKED R"( LIMIT 5) AS t ON true
ORDER BY c.board, t.score DESC, t.achieved, t.player)";

// $1 player, $2 address, $3 board, $4 the bytes: whether the identity is banned, the queue's
// length, the player's and the address's replays in it, whether these bytes wait already, and
// the player's verified best on the board (-1: none).
constexpr const char* kAdmit = R"(
SELECT EXISTS (SELECT 1 FROM banned WHERE player = $1::text),
       (SELECT count(*) FROM verify_queue),
       (SELECT count(*) FROM verify_queue WHERE player = $1::text),
       (SELECT count(*) FROM verify_queue WHERE address = $2::text),
       EXISTS (SELECT 1 FROM verify_queue
               WHERE player = $1::text AND board = $3::integer AND bytes = $4::bytea),
       coalesce((SELECT score FROM verified_best WHERE player = $1::text AND board = $3::integer),
                -1))";
constexpr const char* kEnqueue =
    "INSERT INTO verify_queue (player, board, score, address, bytes, queued) "
    "VALUES ($1::text, $2::integer, $3::bigint, $4::text, $5::bytea, " KX_NOW ")";
constexpr const char* kNextQueued =
    "SELECT id, player, board, score, address, bytes FROM verify_queue "
    "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED";
constexpr const char* kLockCount =
    "SELECT board FROM board_count WHERE board = $1::integer FOR UPDATE";
constexpr const char* kIsBanned = "SELECT 1 FROM banned WHERE player = $1::text";
// $1 player, $2 board, $3 name, $4 score, $5 kills, $6 the deflated replay, $7 its size.
constexpr const char* kProve = R"(
INSERT INTO verified_best (player, board, name, score, kills, achieved, replay, replay_size,
                           verified)
VALUES ($1::text, $2::integer, $3::text, $4::bigint, $5::bigint,
        coalesce((SELECT achieved FROM best
                  WHERE player = $1::text AND board = $2::integer AND score = $4::bigint),
                 )" KX_NOW R"(),
        $6::bytea, $7::integer, )" KX_NOW R"()
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved, replay = excluded.replay,
      replay_size = excluded.replay_size, verified = excluded.verified
  WHERE excluded.score > verified_best.score)";
constexpr const char* kProvedBest = R"(
INSERT INTO best (player, board, name, score, kills, achieved)
VALUES ($1::text, $2::integer, $3::text, $4::bigint, $5::bigint, )" KX_NOW R"()
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";
constexpr const char* kUnqueue = "DELETE FROM verify_queue WHERE id = $1::bigint";
constexpr const char* kReplay =
    "SELECT replay, replay_size FROM verified_best WHERE player = $1::text AND board = $2::integer";
constexpr const char* kRemoveVerified =
    "DELETE FROM verified_best WHERE player = $1::text AND ($2::integer = 0 OR board = "
    "$2::integer)";
// The player's waiting replays, but for one a service verifies now (its outcome is not
// stored: the identity is banned by then).
constexpr const char* kUnqueuePlayer =
    "DELETE FROM verify_queue WHERE id IN (SELECT id FROM verify_queue WHERE player = $1::text "
    "FOR UPDATE SKIP LOCKED)";

constexpr const char* kRemove =
    "DELETE FROM best WHERE player = $1::text AND ($2::integer = 0 OR board = $2::integer)";
constexpr const char* kBan = "INSERT INTO banned (player, since) VALUES ($1::text, " KX_NOW
                             ") ON CONFLICT (player) DO NOTHING";

// The web's ranks. A board is read through a cursor, in parts, inside one snapshot.
constexpr const char* kReadBoard =
    "DECLARE board_rows NO SCROLL CURSOR FOR SELECT player, name, score, kills, "
    "achieved, " KX_PROVED("best") " FROM best WHERE board = $1::integer " KX_RANKED;
constexpr const char* kChangeNumber = "SELECT changes FROM board_count WHERE board = $1::integer";
constexpr const char* kChanges =
    "SELECT c.change_no, c.player, b.name, b.score, b.kills, b.achieved, b.player IS NOT NULL, "
    KX_PROVED("b") " FROM best_change c LEFT JOIN best b ON b.player = c.player AND b.board = c.board "
    "WHERE c.board = $1::integer AND c.change_no > $2::bigint ORDER BY c.change_no "
    "LIMIT $3::integer";
constexpr const char* kForgetChanges =
    "DELETE FROM best_change WHERE board = $1::integer AND change_no IN (SELECT change_no "
    "FROM best_change WHERE board = $1::integer AND change_no <= $2::bigint ORDER BY change_no "
    "LIMIT $3::integer)";
constexpr const char* kSharedKey =
    "WITH stored AS (INSERT INTO shared_key (name, value) VALUES ('player_ids', $1::text) "
    "ON CONFLICT (name) DO NOTHING RETURNING value) "
    "SELECT value FROM stored UNION ALL SELECT value FROM shared_key WHERE name = 'player_ids'";
constexpr int kCursorRows = 20000;  // rows of a board read at a time

#undef KX_RANKED
#undef KX_PROVED
#undef KX_NOW

// A lock number of our own, held while the schema is made, migrated or checked.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(522522)";

// A statement's value that goes as binary data (a bytea).
struct Bytes {
  std::vector<uint8_t> bytes;
};

// A result that is freed however the scope is left.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result& operator=(Result&&) = delete;
  PGresult* get() const { return r_; }
  bool Is(ExecStatusType status) const { return PQresultStatus(r_) == status; }
  const char* Value(int row, int column) const { return PQgetvalue(r_, row, column); }
  int64_t Int(int row, int column) const { return std::atoll(Value(row, column)); }
  bool IsNull(int row, int column) const { return PQgetisnull(r_, row, column); }
  int Rows() const { return PQntuples(r_); }

 private:
  PGresult* r_;
};

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// An array's text form, for a statement's value: {1,2} or {"a","b\"c"}. Every element
// is quoted, so that no name reads as NULL or splits.
class ArrayText {
 public:
  void Add(int64_t value) { Next() += std::to_string(value); }
  void Add(const std::string& value) {
    std::string& text = Next();
    text += '"';
    for (const char c : value) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  std::string Text() const { return "{" + text_ + "}"; }

 private:
  std::string& Next() {
    if (!text_.empty()) text_ += ',';
    return text_;
  }
  std::string text_;
};

// The values of one submission statement: a row per submission and board.
class SubmitRows {
 public:
  void Add(size_t i, const Submission& s, int board, const BoardScore& entry) {
    number_.Add(static_cast<int64_t>(i));
    player_.Add(s.identity);
    name_.Add(s.name);
    board_.Add(board);
    score_.Add(entry.score);
    kills_.Add(entry.kills);
  }
  std::vector<std::string> Values() const {
    return {number_.Text(), player_.Text(), name_.Text(),
            board_.Text(),  score_.Text(),  kills_.Text()};
  }

 private:
  ArrayText number_, player_, name_, board_, score_, kills_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo) {
    // A server that does not answer is given up after 5 s rather than never, and one that
    // stopped taking what is sent (a dead machine, a cut network) after 10 s rather than the
    // system's many minutes; unless the address sets its own (it comes later, so it wins).
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "dbname", nullptr};
    const char* values[] = {"5", "10000", conninfo.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StoreError("cannot connect to PostgreSQL: " + Trim(why));
    }
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Lost: the server closed it, or it was left in a state that cannot be trusted.
  bool Broken() const { return spoiled_ || PQstatus(conn_) != CONNECTION_OK; }

  // An idle connection has nothing to read: anything there (the server's last word before it
  // ends the connection, or the end of the stream) means it is going or gone.
  bool Usable() const {
    if (Broken()) return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  void Exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    if (!r.Is(PGRES_COMMAND_OK) && !r.Is(PGRES_TUPLES_OK)) Fail();
  }

  // A statement with its values sent apart from its text; Bytes go as they are (binary).
  template <typename... Values>
  Result Run(const char* sql, const Values&... values) {
    const std::array<std::string, sizeof...(values)> texts = {Text(values)...};
    const std::array<int, sizeof...(values)> binary = {IsBytes(values)...};
    std::array<const char*, sizeof...(values)> pointers{};
    std::array<int, sizeof...(values)> lengths{};
    for (size_t i = 0; i < texts.size(); ++i) {
      pointers[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    Result r(PQexecParams(conn_, sql, static_cast<int>(texts.size()), nullptr, pointers.data(),
                          lengths.data(), binary.data(), 0));
    if (!r.Is(PGRES_COMMAND_OK) && !r.Is(PGRES_TUPLES_OK)) Fail();
    return r;
  }

  // Runs body between BEGIN and COMMIT, rolling back when it throws.
  template <typename Body>
  void Transaction(Body&& body) {
    Exec("BEGIN");
    try {
      body();
      Exec("COMMIT");
    } catch (...) {
      Rollback();
      throw;
    }
  }

  // The version of the schema, 0 when the database has none yet. Inside a transaction that
  // holds the schema lock.
  int SchemaVersion() {
    Result exists(PQexec(conn_, "SELECT to_regclass('schema_version') IS NOT NULL"));
    if (!exists.Is(PGRES_TUPLES_OK) || exists.Rows() != 1) Fail();
    if (*exists.Value(0, 0) != 't') {
      Exec("CREATE TABLE schema_version (version integer NOT NULL)");
      return 0;
    }
    Result r(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (!r.Is(PGRES_TUPLES_OK)) Fail();
    return static_cast<int>(r.Int(0, 0));
  }

  void PrepareStatements() {
    Prepare("lock_counts", kLockCounts);
    Prepare("submit", kSubmit);
    Prepare("tables", kTables);
    Prepare("list", kList);
    Prepare("verified_tables", kVerifiedTables);
  }

  void SubmitGroup(std::span<const Submission* const> group, std::span<SubmitResult> results) {
    // The count rows first, then the submissions (in as few statements as no identity twice
    // in one allows: usually one), then a sync point: all in one round trip and one implicit
    // transaction that commits at the sync, or rolls back whole at an error.
    std::vector<SubmitRows> statements;
    std::map<std::string, size_t> seen;  // identity -> how often so far
    bool touched[kBoards] = {};
    for (size_t i = 0; i < group.size(); ++i) {
      const Submission& s = *group[i];
      const size_t statement = seen[s.identity]++;
      if (statement == statements.size()) statements.emplace_back();
      for (int b = 0; b < kBoards; ++b) {
        const BoardScore& entry = s.boards[static_cast<size_t>(b)];
        statements[statement].Add(i, s, b + 1, entry);
        if (entry.score > 0) touched[b] = true;
      }
    }
    ArrayText boards;
    for (int b = 0; b < kBoards; ++b) {
      if (touched[b]) boards.Add(b + 1);
    }

    if (PQenterPipelineMode(conn_) != 1) Fail();
    // Until the pipeline is read to its end, the connection is in no state for another use.
    spoiled_ = true;
    Send("lock_counts", {boards.Text()});
    for (const SubmitRows& rows : statements) Send("submit", rows.Values());
    if (PQpipelineSync(conn_) != 1) Fail();

    std::string error;
    auto take = [&](const Result& r) {
      if (!r.get()) {
        if (error.empty()) error = "no answer: " + Trim(PQerrorMessage(conn_));
      } else if (error.empty() && !r.Is(PGRES_TUPLES_OK)) {
        error = r.Is(PGRES_PIPELINE_ABORTED) ? "aborted" : Trim(PQresultErrorMessage(r.get()));
      }
    };
    take(NextResult());
    for (size_t n = 0; n < statements.size() && Connected(); ++n) {
      const Result r = NextResult();
      take(r);
      if (!r.get() || !r.Is(PGRES_TUPLES_OK)) continue;
      for (int row = 0; row < r.Rows(); ++row) {
        const auto i = static_cast<size_t>(r.Int(row, 0));
        if (i >= results.size()) continue;
        results[i] = *r.Value(row, 1) == 't'   ? SubmitResult::kBanned
                     : *r.Value(row, 2) == 't' ? SubmitResult::kChanged
                                               : SubmitResult::kUnchanged;
      }
    }
    if (!Connected()) Fail();
    if (!Result(PQgetResult(conn_)).Is(PGRES_PIPELINE_SYNC)) Fail();
    if (PQexitPipelineMode(conn_) != 1) Fail();
    spoiled_ = false;
    if (!error.empty()) throw StoreError("PostgreSQL: " + error);
  }

  std::vector<BoardTable> Tables() { return ReadTables("tables"); }
  std::vector<BoardTable> VerifiedTables() { return ReadTables("verified_tables"); }

  std::vector<BoardTable> ReadTables(const char* statement) {
    std::vector<BoardTable> tables(kBoards);
    for (int b = 1; b <= kBoards; ++b) tables[static_cast<size_t>(b - 1)].board = b;
    Result r(PQexecPrepared(conn_, statement, 0, nullptr, nullptr, nullptr, 0));
    if (!r.Is(PGRES_TUPLES_OK)) Fail();
    for (int row = 0; row < r.Rows(); ++row) {
      const int64_t board = r.Int(row, 0);
      if (board < 1 || board > kBoards) continue;
      BoardTable& t = tables[static_cast<size_t>(board - 1)];
      t.players = r.Int(row, 1);
      if (!r.IsNull(row, 3)) t.top.push_back({r.Value(row, 2), r.Int(row, 3), r.Int(row, 4)});
    }
    return tables;
  }

  void Ping() { Exec("SELECT 1"); }

  int Remove(const std::string& player, int board) {
    int removed = 0;
    Transaction([&] {
      Run("SELECT board FROM board_count WHERE $1::integer IN (0, board) "
          "ORDER BY board FOR UPDATE",
          board);
      removed = std::atoi(PQcmdTuples(Run(kRemove, player, board).get()));
      Run(kRemoveVerified, player, board);
    });
    return removed;
  }

  int Ban(const std::string& player) {
    int removed = 0;
    Transaction([&] {
      Run("SELECT board FROM board_count ORDER BY board FOR UPDATE");
      Run(kBan, player);
      removed = std::atoi(PQcmdTuples(Run(kRemove, player, 0).get()));
      Run(kRemoveVerified, player, 0);
      Run(kUnqueuePlayer, player);
    });
    return removed;
  }

  std::vector<Entry> List(int board, int top) {
    const std::string values[] = {std::to_string(board), std::to_string(top)};
    const char* pointers[] = {values[0].c_str(), values[1].c_str()};
    Result r(PQexecPrepared(conn_, "list", 2, pointers, nullptr, nullptr, 0));
    if (!r.Is(PGRES_TUPLES_OK)) Fail();
    std::vector<Entry> entries;
    for (int row = 0; row < r.Rows(); ++row) {
      entries.push_back({row + 1, r.Value(row, 0), r.Value(row, 1), r.Int(row, 2), r.Int(row, 3),
                         r.Int(row, 4), *r.Value(row, 5) == 't'});
    }
    return entries;
  }

  int64_t ReadBoard(int board, const std::function<void(Entry&&)>& each) {
    int64_t number = 0;
    Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    try {
      const Result n = Run(kChangeNumber, board);
      if (n.Rows() == 1) number = n.Int(0, 0);
      Run(kReadBoard, board);
      const std::string fetch = "FETCH " + std::to_string(kCursorRows) + " FROM board_rows";
      for (;;) {
        const Result r = Run(fetch.c_str());
        for (int row = 0; row < r.Rows(); ++row) {
          each({0, r.Value(row, 0), r.Value(row, 1), r.Int(row, 2), r.Int(row, 3), r.Int(row, 4),
                *r.Value(row, 5) == 't'});
        }
        if (r.Rows() < kCursorRows) break;
      }
      Exec("COMMIT");
    } catch (...) {
      Rollback();
      throw;
    }
    return number;
  }

  std::vector<int64_t> ChangeNumbers() {
    std::vector<int64_t> numbers(kBoards);
    const Result r = Run("SELECT board, changes FROM board_count");
    for (int row = 0; row < r.Rows(); ++row) {
      const int64_t board = r.Int(row, 0);
      if (board >= 1 && board <= kBoards) numbers[static_cast<size_t>(board - 1)] = r.Int(row, 1);
    }
    return numbers;
  }

  std::vector<BoardChange> Changes(int board, int64_t after, int limit) {
    const Result r = Run(kChanges, board, after, limit);
    std::vector<BoardChange> changes;
    for (int row = 0; row < r.Rows(); ++row) {
      BoardChange& c = changes.emplace_back();
      c.number = r.Int(row, 0);
      c.player = r.Value(row, 1);
      if (*r.Value(row, 6) == 't') {
        c.entry = Entry{0,
                        c.player,
                        r.Value(row, 2),
                        r.Int(row, 3),
                        r.Int(row, 4),
                        r.Int(row, 5),
                        *r.Value(row, 7) == 't'};
      }
    }
    return changes;
  }

  int ForgetChanges(int board, int64_t through, int most) {
    return std::atoi(PQcmdTuples(Run(kForgetChanges, board, through, most).get()));
  }

  std::string SharedKey(const std::string& fresh) {
    const Result r = Run(kSharedKey, fresh);
    if (r.Rows() < 1) throw StoreError("PostgreSQL: the shared key could not be stored");
    return r.Value(0, 0);
  }

  void Rollback() {
    if (!Broken()) PQclear(PQexec(conn_, "ROLLBACK"));
  }

  // [Verification] The queue and the proved bests.

  QueueResult QueueReplay(const QueuedReplay& q, const QueueCaps& caps) {
    QueueResult result = QueueResult::kQueued;
    Transaction([&] {
      const Bytes bytes{q.bytes};
      Result r = Run(kAdmit, q.player, q.address, q.board, bytes);
      const auto count = [&](int column) { return static_cast<size_t>(r.Int(0, column)); };
      if (*r.Value(0, 0) == 't') {
        result = QueueResult::kBanned;
      } else if (*r.Value(0, 4) == 't' || r.Int(0, 5) >= q.score) {
        result = QueueResult::kDuplicate;
      } else if (count(1) >= caps.total) {
        result = QueueResult::kFull;
      } else if (count(2) >= caps.per_player) {
        result = QueueResult::kPlayerFull;
      } else if (count(3) >= caps.per_address) {
        result = QueueResult::kAddressFull;
      } else {
        Run(kEnqueue, q.player, q.board, q.score, q.address, bytes);
      }
    });
    return result;
  }

  bool VerifyNext(const VerifyFunction& verify) {
    bool took = false;
    Transaction([&] {
      Result r = Run(kNextQueued);
      if (r.Rows() == 0) return;
      took = true;
      QueuedReplay q;
      q.id = r.Int(0, 0);
      q.player = r.Value(0, 1);
      q.board = static_cast<int>(r.Int(0, 2));
      q.score = r.Int(0, 3);
      q.address = r.Value(0, 4);
      q.bytes = Unescape(r.Value(0, 5));
      const std::optional<ProvedBest> proved = verify(q);
      const std::string id = std::to_string(q.id);
      if (proved) {
        // The board's count row first, as every writer takes it; a ban committed meanwhile is
        // seen after it.
        Run(kLockCount, q.board);
        if (Run(kIsBanned, q.player).Rows() == 0) {
          const Bytes deflated{Deflate(q.bytes)};
          Run(kProve, q.player, q.board, proved->name, proved->score, proved->kills, deflated,
              static_cast<int64_t>(q.bytes.size()));
          Run(kProvedBest, q.player, q.board, proved->name, proved->score, proved->kills);
        }
      }
      Run(kUnqueue, id);
    });
    return took;
  }

  std::optional<std::vector<uint8_t>> VerifiedReplay(const std::string& player, int board) {
    Result r = Run(kReplay, player, board);
    if (r.Rows() == 0) return std::nullopt;
    auto bytes = Inflate(Unescape(r.Value(0, 0)), static_cast<size_t>(r.Int(0, 1)));
    if (!bytes) throw StoreError("the replay kept for " + player + " is damaged");
    return bytes;
  }

 private:
  bool Connected() const { return PQstatus(conn_) == CONNECTION_OK; }
  static std::string Text(const std::string& s) { return s; }
  static std::string Text(int i) { return std::to_string(i); }
  static std::string Text(int64_t i) { return std::to_string(i); }
  static std::string Text(const Bytes& b) { return std::string(b.bytes.begin(), b.bytes.end()); }
  template <typename T>
  static int IsBytes(const T&) {
    return std::is_same_v<T, Bytes> ? 1 : 0;
  }

  // A bytea column's text form, as bytes.
  static std::vector<uint8_t> Unescape(const char* text) {
    size_t size = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    if (!raw) throw StoreError("PostgreSQL: out of memory");
    std::vector<uint8_t> bytes(raw, raw + size);
    PQfreemem(raw);
    return bytes;
  }

  void Prepare(const char* name, const char* sql) {
    Result r(PQprepare(conn_, name, sql, 0, nullptr));
    if (!r.Is(PGRES_COMMAND_OK)) Fail();
  }

  // Queues a prepared statement in the pipeline.
  void Send(const char* name, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    for (const std::string& v : values) pointers.push_back(v.c_str());
    if (PQsendQueryPrepared(conn_, name, static_cast<int>(pointers.size()), pointers.data(),
                            nullptr, nullptr, 0) != 1) {
      Fail();
    }
  }

  // The result of the pipeline's next statement (none when none came), with the end marker
  // after it read.
  Result NextResult() {
    PGresult* r = PQgetResult(conn_);
    if (r) {
      while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    }
    return Result(r);
  }

  [[noreturn]] void Fail() { throw StoreError("PostgreSQL: " + Trim(PQerrorMessage(conn_))); }

  PGconn* conn_ = nullptr;
  bool spoiled_ = false;  // left mid-pipeline by an error: never used again
};

class PostgresStore : public PooledStore<Connection> {
 public:
  PostgresStore(std::string conninfo, const StoreTuning& tuning)
      : PooledStore(std::move(conninfo), tuning, [this] {
          auto c = std::make_unique<Connection>(address_);
          c->PrepareStatements();
          return c;
        }) {
    auto c = std::make_unique<Connection>(address_);
    // Services starting together take turns: the first makes or migrates the schema, the
    // others find it done.
    c->Transaction([&] {
      c->Exec(kSchemaLock);
      const int version = c->SchemaVersion();
      RefuseNewerSchema(version, "the database");
      if (version < 1) c->Exec(kVersion1);
      if (version < 2) c->Exec(kVersion2);
      if (version < 3) {
        c->Exec(kVersion3Changes);
        c->Exec(kVersion3Verify);
      }
    });
    Ready(std::move(c));
  }

  void Backup(const std::string&) override {
    throw StoreError(
        "a PostgreSQL store is backed up with PostgreSQL's own tools: pg_dump (for example "
        "pg_dump -Fc -f FILE DATABASE) makes a consistent copy while services write");
  }

  std::string Describe() const override {
    // The address without a password, should the URL carry one.
    std::string shown = address_;
    const size_t scheme = shown.find("://"), at = shown.find('@');
    if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
      const size_t colon = shown.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) shown.replace(colon, at - colon, ":***");
    }
    return "PostgreSQL " + shown;
  }
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const StoreTuning& tuning) {
  return std::make_unique<PostgresStore>(conninfo, tuning);
}

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return OpenPostgresStore(conninfo, StoreTuning{});
}

}  // namespace scores
