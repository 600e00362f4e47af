// The embedded store: one SQLite file in WAL mode, so that readers never wait for the writer.
// Each thread borrows a connection of its own from a pool, with its statements prepared once.
#include <sqlite3.h>

#include <chrono>

#include "server/pool.h"
#include "server/store.h"

namespace scores {
namespace {

constexpr int kBusyTimeoutMs = 5000;  // how long a writer waits for another's transaction

constexpr const char* kSchema = R"(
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

constexpr const char* kUpsert = R"(
INSERT INTO best (player, board, name, score, kills, achieved) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";
constexpr const char* kTop =
    "SELECT name, score, kills FROM best WHERE board = ?1 "
    "ORDER BY score DESC, achieved, player LIMIT ?2";
constexpr const char* kCount = "SELECT count(*) FROM best WHERE board = ?1";

// Resets a statement when the scope ends: a statement left stepped keeps its read open past
// COMMIT, and the connection's next write then fails on its stale snapshot.
class Finished {
 public:
  explicit Finished(sqlite3_stmt* s) : s_(s) { sqlite3_reset(s_); }
  ~Finished() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Finished(const Finished&) = delete;
  Finished& operator=(const Finished&) = delete;

 private:
  sqlite3_stmt* s_;
};

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class Connection {
 public:
  explicit Connection(const std::string& path) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");  // in WAL mode: durable at each checkpoint, never torn
  }
  ~Connection() {
    for (sqlite3_stmt* s : {upsert_, top_, count_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Broken() const { return false; }  // a file's connection has no server to lose

  // Once the schema is there.
  void PrepareStatements() {
    upsert_ = Prepare(kUpsert);
    top_ = Prepare(kTop);
    count_ = Prepare(kCount);
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError("SQLite: " + why);
    }
  }

  // The version the file's schema has, 0 when it has none yet.
  int SchemaVersion() {
    sqlite3_stmt* s = Prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    const bool exists = Step(s) && sqlite3_column_int(s, 0) > 0;
    sqlite3_finalize(s);
    if (!exists) return 0;
    s = Prepare("SELECT max(version) FROM schema_version");
    const int version = Step(s) ? sqlite3_column_int(s, 0) : 0;
    sqlite3_finalize(s);
    return version;
  }

  void Submit(const Submission& sub) {
    Exec("BEGIN IMMEDIATE");
    try {
      const int64_t now = NowMicros();
      for (int b = 0; b < kBoards; ++b) {
        const BoardScore& entry = sub.boards[static_cast<size_t>(b)];
        if (entry.score <= 0) continue;
        const Finished done(upsert_);
        sqlite3_bind_text(upsert_, 1, sub.identity.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert_, 2, b + 1);
        sqlite3_bind_text(upsert_, 3, sub.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert_, 4, entry.score);
        sqlite3_bind_int64(upsert_, 5, entry.kills);
        sqlite3_bind_int64(upsert_, 6, now);
        Step(upsert_);
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<BoardTable> Tables() {
    // One read transaction: the tables and counts come from the same moment.
    Exec("BEGIN");
    std::vector<BoardTable> tables;
    try {
      for (int b = 1; b <= kBoards; ++b) {
        BoardTable t;
        t.board = b;
        const Finished top_done(top_), count_done(count_);
        sqlite3_bind_int(top_, 1, b);
        sqlite3_bind_int(top_, 2, kPlaces);
        while (Step(top_)) {
          const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(top_, 0));
          t.top.push_back(
              {name ? name : "", sqlite3_column_int64(top_, 1), sqlite3_column_int64(top_, 2)});
        }
        sqlite3_bind_int(count_, 1, b);
        if (Step(count_)) t.players = sqlite3_column_int64(count_, 0);
        tables.push_back(std::move(t));
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return tables;
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    return s;
  }
  // True for a row, false when done; throws on an error.
  bool Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

class SqliteStore : public PooledStore<Connection> {
 public:
  explicit SqliteStore(std::string path) : PooledStore(std::move(path)) {
    // The schema is made or checked once, in a write transaction, so that two services
    // starting on a new file at once do not both create it.
    auto c = std::make_unique<Connection>(address_);
    c->Exec("BEGIN IMMEDIATE");
    try {
      const int version = c->SchemaVersion();
      RefuseNewerSchema(version, address_);
      if (version == 0) c->Exec(kSchema);
      c->Exec("COMMIT");
    } catch (...) {
      try {
        c->Exec("ROLLBACK");
      } catch (const StoreError&) {
      }
      throw;
    }
    Ready(std::move(c));
  }

  std::string Describe() const override { return "SQLite " + address_; }
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace scores
