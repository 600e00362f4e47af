// Fills one board of a score store with synthetic players, fast, for the benchmarks: one
// statement in one transaction (a recursive sequence in SQLite, generate_series in
// PostgreSQL), with the board's count kept by the schema's own triggers. Players already there
// are left as they are, so a fill can be repeated or extended.
//   scores_fill --db DB [--board N] [--players P] [--first K]
// Player k has the identity 20000101 followed by k in 9 digits, the name "Fill<k>", a score
// of 10 to 70 points for each of 1 to 2,000 kills, and a time in 2000, before any real one.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/store/store.h"

namespace {

// The values of player x, the same in both dialects.
#define KX_FILL_KILLS "(1 + (x * 7919) % 2000)"
#define KX_FILL_SCORE "(1 + (x * 7919) % 2000) * (10 + (x * 104729) % 61)"
#define KX_FILL_TIME "(946684800000000 + x)"

constexpr const char* kSqliteFill =
    "WITH RECURSIVE n(x) AS (SELECT ?1 UNION ALL SELECT x + 1 FROM n WHERE x < ?2) "
    "INSERT INTO best (player, board, name, score, kills, achieved) "
    "SELECT printf('20000101%09d', x), ?3, 'Fill' || x, " KX_FILL_SCORE ", " KX_FILL_KILLS
    ", " KX_FILL_TIME " FROM n WHERE true ON CONFLICT (player, board) DO NOTHING";

constexpr const char* kPostgresFill =
    "INSERT INTO best (player, board, name, score, kills, achieved) "
    "SELECT '20000101' || lpad(x::text, 9, '0'), $3::integer, 'Fill' || x, " KX_FILL_SCORE
    ", " KX_FILL_KILLS ", " KX_FILL_TIME
    " FROM generate_series($1::bigint, $2::bigint) AS x ON CONFLICT (player, board) DO NOTHING";

#undef KX_FILL_KILLS
#undef KX_FILL_SCORE
#undef KX_FILL_TIME

// Inserts players first..last on `board`; returns the number inserted, or -1 (said why).
long long FillSqlite(const std::string& path, long long first, long long last, int board) {
  sqlite3* db = nullptr;
  sqlite3_stmt* fill = nullptr;
  long long inserted = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA cache_size = -524288", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, kSqliteFill, -1, &fill, nullptr) == SQLITE_OK) {
    sqlite3_bind_int64(fill, 1, first);
    sqlite3_bind_int64(fill, 2, last);
    sqlite3_bind_int(fill, 3, board);
    if (sqlite3_step(fill) == SQLITE_DONE) {
      inserted = sqlite3_changes64(db);
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) inserted = -1;
    }
  }
  if (inserted < 0) std::fprintf(stderr, "scores_fill: %s\n", sqlite3_errmsg(db));
  sqlite3_finalize(fill);
  sqlite3_close(db);
  return inserted;
}

long long FillPostgres(const std::string& url, long long first, long long last, int board) {
  PGconn* c = PQconnectdb(url.c_str());
  const std::string values[] = {std::to_string(first), std::to_string(last), std::to_string(board)};
  const char* pointers[] = {values[0].c_str(), values[1].c_str(), values[2].c_str()};
  PGresult* r = PQexecParams(c, kPostgresFill, 3, nullptr, pointers, nullptr, nullptr, 0);
  long long inserted = -1;
  if (PQresultStatus(r) == PGRES_COMMAND_OK) {
    inserted = std::atoll(PQcmdTuples(r));
    // The table as a long-running database has it, vacuumed and with the planner's figures,
    // rather than left for the server's own vacuum to work on during the measurements.
    PQclear(PQexec(c, "VACUUM ANALYZE best"));
  } else {
    std::fprintf(stderr, "scores_fill: %s", PQerrorMessage(c));
  }
  PQclear(r);
  PQfinish(c);
  return inserted;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  long long players = 1000, first = 1;
  int board = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--db")) db = argv[i + 1];
    if (!std::strcmp(argv[i], "--board")) board = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--players")) players = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--first")) first = std::atoll(argv[i + 1]);
  }
  if (db.empty() || board < 1 || board > scores::kBoards || players < 0 || first < 0 ||
      first + players > 1000000000) {
    std::fprintf(stderr,
                 "usage: scores_fill --db DB [--board 1..3] [--players P] [--first K]\n"
                 "  (K + P at most 1,000,000,000)\n");
    return 2;
  }
  try {
    scores::OpenStore(db);  // the schema made or migrated, as the service would
  } catch (const scores::StoreError& e) {
    std::fprintf(stderr, "scores_fill: %s\n", e.what());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const long long last = first + players - 1;
  const long long inserted = scores::IsPostgresUrl(db) ? FillPostgres(db, first, last, board)
                                                       : FillSqlite(db, first, last, board);
  if (inserted < 0) return 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t count = scores::OpenStore(db)->Tables()[static_cast<size_t>(board - 1)].players;
  std::printf("filled board %d: %lld players inserted in %.2f s (%.0f a second); %lld on it now\n",
              board, inserted, seconds, inserted / std::max(seconds, 1e-9),
              static_cast<long long>(count));
  return 0;
}
