// The score stores alone, without HTTP, for the figures of docs/PERFORMANCE.md:
//   scores_store --db DB submit [--threads T] [--seconds S] [--no-grouping] [--first K]
//                [--server-pid PID]
//       T threads (default 8) send submissions for S seconds (default 3), each a new best of
//       a new player on board 1, with group commit on (the default) or off; prints
//       submissions per second, the median and 99th-percentile time of one call, and the CPU
//       time one submission cost this process and (given the PostgreSQL server's main
//       process) the server's connection processes: figures that other programs running on
//       the same cores disturb less than times do.
//       With --no-count-trigger the trigger that counts inserted players is dropped first (the
//       counts go wrong): the difference is what keeping the counts costs a submission.
//   scores_store --db DB tables [--calls N]
//       Opens the store (making or migrating its schema), then makes N calls (default 2,000)
//       of Tables() one after another; prints the time of the opening and of one call.
//   scores_store --db DB version1
//       Turns a version-2 database back into the version-1 schema it came from (the same
//       table and index of best scores, without counts and bans): a large database to time
//       the migration on.
// Player identities start at 20020101 followed by K (default 0) in 9 digits, thread t's at
// K + t * 10,000,000.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "server/store/store_tuning.h"

namespace {

using Clock = std::chrono::steady_clock;

// "SQLite" or "PostgreSQL".
std::string Kind(const scores::Store& store) {
  const std::string described = store.Describe();
  return described.substr(0, described.find(' '));
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The p-th fraction (0..1) of sorted times, in microseconds.
double Percentile(const std::vector<Clock::duration>& sorted, double p) {
  if (sorted.empty()) return 0;
  return Micros(sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))]);
}

// CPU seconds this process has used.
double OwnCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a process and its children that have ended have used (0 when unknown): for the
// PostgreSQL server's main process, the connection processes once they are gone.
double ProcessCpu(long pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));  // the name may hold spaces
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 17 && fields >> field; ++i) {
    if (i >= 14) ticks += std::atof(field.c_str());  // utime, stime, cutime, cstime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Submit(std::unique_ptr<scores::Store> store, int threads, double seconds, long long first,
           bool grouping, long server_pid) {
  const double own_before = OwnCpu(), server_before = ProcessCpu(server_pid);
  std::vector<std::vector<Clock::duration>> times(static_cast<size_t>(threads));
  std::atomic<long long> failed{0};
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      char identity[32];
      for (long long i = 0; Clock::now() < end; ++i) {
        std::snprintf(identity, sizeof identity, "20020101%09lld", first + t * 10000000LL + i);
        scores::Submission s;
        s.identity = identity;
        s.name = "Bench";
        s.version = 1;
        s.boards[0] = {static_cast<int>(100 + i % 10000) * 10, static_cast<int>(100 + i % 10000)};
        const auto before = Clock::now();
        try {
          store->Submit(s);
        } catch (const scores::StoreError&) {
          ++failed;
        }
        times[static_cast<size_t>(t)].push_back(Clock::now() - before);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string kind = Kind(*store);
  store.reset();  // the server's connection processes end, and their time is counted
  if (server_pid > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double own_cpu = OwnCpu() - own_before, server_cpu = ProcessCpu(server_pid) - server_before;
  std::vector<Clock::duration> all;
  for (const auto& each : times) all.insert(all.end(), each.begin(), each.end());
  std::sort(all.begin(), all.end());
  const double n = static_cast<double>(std::max<size_t>(all.size(), 1));
  std::printf(
      "submit %-10s %-10s %2d threads: %6.0f a second, median %6.0f us, 99th %6.0f us, CPU "
      "%4.0f us here + %4.0f us server (%zu in %.1f s, %lld failed)\n",
      grouping ? "grouped" : "one by one", kind.c_str(), threads,
      static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5), Percentile(all, 0.99),
      own_cpu * 1e6 / n, server_cpu * 1e6 / n, all.size(), elapsed, failed.load());
  return failed ? 1 : 0;
}

// Runs SQL straight on the database (the text for its kind); false (said why) when it fails.
bool RunSql(const std::string& db, const char* sqlite, const char* postgres) {
  std::string error;
  if (scores::IsPostgresUrl(db)) {
    PGconn* c = PQconnectdb(db.c_str());
    PGresult* r = PQexec(c, postgres);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  } else {
    sqlite3* c = nullptr;
    sqlite3_open(db.c_str(), &c);
    if (sqlite3_exec(c, sqlite, nullptr, nullptr, nullptr) != SQLITE_OK) error = sqlite3_errmsg(c);
    sqlite3_close(c);
  }
  if (!error.empty()) std::fprintf(stderr, "scores_store: %s\n", error.c_str());
  return error.empty();
}

bool DropCountTrigger(const std::string& db) {
  return RunSql(db, "DROP TRIGGER best_added", "DROP TRIGGER best_added ON best");
}

// Turns a version-2 database back into the version-1 schema it came from: the same table and
// index of best scores, without the counts, the bans and their triggers.
bool ToVersion1(const std::string& db) {
  return RunSql(db,
                "BEGIN; DROP TRIGGER best_added; DROP TRIGGER best_removed; "
                "DROP TABLE board_count; DROP TABLE banned; "
                "UPDATE schema_version SET version = 1; COMMIT",
                "SET client_min_messages = warning; BEGIN; DROP TABLE board_count, banned; "
                "DROP FUNCTION best_count_added, best_count_removed CASCADE; "
                "UPDATE schema_version SET version = 1; COMMIT");
}

int Tables(scores::Store& store, int calls) {
  std::vector<Clock::duration> times;
  int64_t players = 0;
  for (int i = 0; i < calls; ++i) {
    const auto before = Clock::now();
    players = store.Tables()[0].players;
    times.push_back(Clock::now() - before);
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (const auto& t : times) total += Micros(t);
  std::printf("tables %-10s %7lld players on board 1: mean %.1f us, median %.1f us, 99th %.1f us\n",
              Kind(store).c_str(), static_cast<long long>(players), total / calls,
              Percentile(times, 0.5), Percentile(times, 0.99));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, mode;
  int threads = 8, calls = 2000;
  double seconds = 3;
  long long first = 0;
  long server_pid = 0;
  bool drop_count_trigger = false;
  scores::StoreTuning tuning;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--no-grouping") {
      tuning.group_commit = false;
    } else if (arg == "--no-count-trigger") {
      drop_count_trigger = true;
    } else if (arg == "--db") {
      db = value, ++i;
    } else if (arg == "--threads") {
      threads = std::clamp(std::atoi(value), 1, 64), ++i;
    } else if (arg == "--seconds") {
      seconds = std::clamp(std::atof(value), 0.1, 600.0), ++i;
    } else if (arg == "--calls") {
      calls = std::clamp(std::atoi(value), 1, 10000000), ++i;
    } else if (arg == "--server-pid") {
      server_pid = std::atol(value), ++i;
    } else if (arg == "--first") {
      first = std::clamp(std::atoll(value), 0LL, 300000000LL), ++i;
    } else {
      mode = arg;
    }
  }
  if (db.empty() || (mode != "submit" && mode != "tables" && mode != "version1")) {
    std::fprintf(stderr, "usage: scores_store --db DB submit|tables|version1 [options]\n");
    return 2;
  }
  if (mode == "version1") return ToVersion1(db) ? 0 : 1;
  try {
    const auto opening = Clock::now();
    std::unique_ptr<scores::Store> store = scores::OpenStore(db, tuning);
    if (mode == "tables") {
      std::printf("opened (schema made, migrated or checked) in %.1f ms\n",
                  Micros(Clock::now() - opening) / 1000);
    }
    if (drop_count_trigger && !DropCountTrigger(db)) return 1;
    return mode == "submit"
               ? Submit(std::move(store), threads, seconds, first, tuning.group_commit, server_pid)
               : Tables(*store, calls);
  } catch (const scores::StoreError& e) {
    std::fprintf(stderr, "scores_store: %s\n", e.what());
    return 1;
  }
}
