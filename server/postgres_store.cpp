// The shared store: a PostgreSQL database that any number of service processes, on any number
// of machines, use at once. A best score is kept by one atomic upsert, so two services taking
// scores of the same player at the same moment never lose the better one. The time a score
// was reached is the database's clock, the one clock all services share.
#include <libpq-fe.h>

#include "server/pool.h"
#include "server/store.h"

namespace scores {
namespace {

// Every statement with data in it is prepared; only these constant texts are ever executed.
constexpr const char* kSchema = R"(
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

constexpr const char* kUpsert = R"(
INSERT INTO best (player, board, name, score, kills, achieved)
VALUES ($1, $2, $3, $4, $5, (extract(epoch FROM clock_timestamp()) * 1000000)::bigint)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";
constexpr const char* kTop =
    "SELECT name, score, kills FROM best WHERE board = $1 "
    "ORDER BY score DESC, achieved, player LIMIT $2";
constexpr const char* kCount = "SELECT count(*) FROM best WHERE board = $1";

// A lock number of our own, held while the schema is made or checked.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(522522)";

// A result that is freed however the scope is left.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  bool Is(ExecStatusType status) const { return PQresultStatus(r_) == status; }

 private:
  PGresult* r_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StoreError("cannot connect to PostgreSQL: " + Trim(why));
    }
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

  void Exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    if (!r.Is(PGRES_COMMAND_OK) && !r.Is(PGRES_TUPLES_OK)) Fail();
  }

  // The version of the schema, 0 when the database has none yet. Inside a transaction that
  // holds the schema lock.
  int SchemaVersion() {
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
    Result r(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (!r.Is(PGRES_TUPLES_OK)) Fail();
    return std::atoi(PQgetvalue(r.get(), 0, 0));
  }

  void PrepareStatements() {
    Prepare("upsert", kUpsert, 5);
    Prepare("top", kTop, 2);
    Prepare("count", kCount, 1);
  }

  void Submit(const Submission& sub) {
    Exec("BEGIN");
    try {
      for (int b = 0; b < kBoards; ++b) {
        const BoardScore& entry = sub.boards[static_cast<size_t>(b)];
        if (entry.score <= 0) continue;
        const std::string board = std::to_string(b + 1), score = std::to_string(entry.score),
                          kills = std::to_string(entry.kills);
        const char* values[] = {sub.identity.c_str(), board.c_str(), sub.name.c_str(),
                                score.c_str(), kills.c_str()};
        Result r(PQexecPrepared(conn_, "upsert", 5, values, nullptr, nullptr, 0));
        if (!r.Is(PGRES_COMMAND_OK)) Fail();
      }
      Exec("COMMIT");
    } catch (...) {
      Rollback();
      throw;
    }
  }

  std::vector<BoardTable> Tables() {
    // One snapshot for the tables and their counts.
    Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    std::vector<BoardTable> tables;
    try {
      const std::string places = std::to_string(kPlaces);
      for (int b = 1; b <= kBoards; ++b) {
        BoardTable t;
        t.board = b;
        const std::string board = std::to_string(b);
        const char* top_values[] = {board.c_str(), places.c_str()};
        Result top(PQexecPrepared(conn_, "top", 2, top_values, nullptr, nullptr, 0));
        if (!top.Is(PGRES_TUPLES_OK)) Fail();
        for (int row = 0; row < PQntuples(top.get()); ++row) {
          t.top.push_back({PQgetvalue(top.get(), row, 0), std::atoll(PQgetvalue(top.get(), row, 1)),
                           std::atoll(PQgetvalue(top.get(), row, 2))});
        }
        const char* count_values[] = {board.c_str()};
        Result count(PQexecPrepared(conn_, "count", 1, count_values, nullptr, nullptr, 0));
        if (!count.Is(PGRES_TUPLES_OK) || PQntuples(count.get()) != 1) Fail();
        t.players = std::atoll(PQgetvalue(count.get(), 0, 0));
        tables.push_back(std::move(t));
      }
      Exec("COMMIT");
    } catch (...) {
      Rollback();
      throw;
    }
    return tables;
  }

  void Rollback() {
    if (!Broken()) PQclear(PQexec(conn_, "ROLLBACK"));
  }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  void Prepare(const char* name, const char* sql, int params) {
    Result r(PQprepare(conn_, name, sql, params, nullptr));
    if (!r.Is(PGRES_COMMAND_OK)) Fail();
  }
  [[noreturn]] void Fail() { throw StoreError("PostgreSQL: " + Trim(PQerrorMessage(conn_))); }

  PGconn* conn_;
};

class PostgresStore : public PooledStore<Connection> {
 public:
  explicit PostgresStore(std::string conninfo) : PooledStore(std::move(conninfo)) {
    auto c = std::make_unique<Connection>(address_);
    // Services starting together on a new database take turns: the first makes the schema.
    c->Exec("BEGIN");
    try {
      c->Exec(kSchemaLock);
      const int version = c->SchemaVersion();
      RefuseNewerSchema(version, "the database");
      if (version == 0) c->Exec(kSchema);
      c->Exec("COMMIT");
    } catch (...) {
      c->Rollback();
      throw;
    }
    Ready(std::move(c));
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

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
  return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace scores
