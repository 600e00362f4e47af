// slingward-scores: the game's online score service. Keeps each player's best score per board
// in SQLite (the default) or PostgreSQL and answers the game's score requests over HTTP; with
// a command word first, one of the operator's commands on the store instead.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/admin.h"
#include "server/http/http_front.h"
#include "server/log.h"
#include "server/service.h"
#include "server/store/store.h"
#include "server/verify/replay_desk.h"

namespace {

// Printed by --help on standard output and by Usage on standard error, each time followed by
// kAdminUsage and then kUsageEnd.
constexpr const char* kUsage =
    "Usage: slingward-scores [--bind ADDRESS] [--port PORT] [--db DATABASE] [options]\n"
    "       slingward-scores remove|ban|list|backup --db DATABASE ...\n"
    "\n"
    "The online score service of Slingward. Keeps each player's best score per board and\n"
    "answers the game's requests for /Scores.php with the five best of each board.\n"
    "\n"
    "  --bind ADDRESS         address to listen on (default 127.0.0.1; 0.0.0.0 for every one)\n"
    "  --port PORT            port to listen on (default 8522; 0 picks a free one)\n"
    "  --db DATABASE          an SQLite file, created on first start (default\n"
    "                         ./slingward-scores.sqlite), or postgresql://user@host/dbname to\n"
    "                         share one PostgreSQL database between several services\n"
    "  --threads N            health checks answered at once (default 4). Submissions that\n"
    "                         arrive together are committed together by one thread; when\n"
    "                         1024 wait, a submission is answered 503 at once\n"
    "  --io-threads N         threads reading requests and writing answers (default: one\n"
    "                         per core)\n"
    "  --max-connections N    client connections open at once (default 10000); beyond it a\n"
    "                         connection is answered 503 and closed\n"
    "  --max-per-address N    client connections open at once from one address (default 128)\n"
    "  --head-timeout SECONDS a request's whole head must arrive within this time of its\n"
    "                         connection (default 5); it may be 8 KiB at most\n"
    "  --body-timeout SECONDS an upload's whole body must arrive within this time of its\n"
    "                         head (default 10)\n"
    "  --require-verified     the tables answered to the game show only bests proved by a\n"
    "                         replay (without it: every best sent)\n"
    "  --verifier PATH        the replay verifier (default\n"
    "                         /usr/lib/games/slingward/slingward-verify)\n"
    "  --verifier-data DIR    the game's data folder, for the verifier (default: its own)\n"
    "  --verifiers K          verifier runs at once (default 2)\n"
    "  --verifier-cpu SECONDS CPU time of one run, at most (default 10)\n"
    "  --verifier-memory MIB  address space of one run, at most (default 1024; 0: no limit)\n"
    "  --verifier-deadline SECONDS  wall time of one run, at most (default 20)\n"
    "  --replay-queue N       replays waiting for verification, at most (default 1000; beyond\n"
    "                         it an upload is answered 503)\n"
    "  --replays-per-player N replays of one identity waiting, at most (default 3; 429)\n"
    "  --replays-per-address N  replays from one address waiting, at most (default 10; 429)\n"
    "  --game-url URL         where players get the game, linked from the web pages\n"
    "  --help                 show this text\n"
    "\n"
    "Endpoints beside /Scores.php and //Scores.php:\n"
    "  POST /replays  a replay of a game (at most 256 KiB, with Content-Length): 202 once\n"
    "                 queued for verification, 400 and the reason when it is no replay\n"
    "  GET /healthz   200 \"ok\" while the store answers, 503 otherwise\n"
    "  GET /metrics   counters in the Prometheus text format: requests by status, their\n"
    "                 latency, open and refused connections, store errors, players per board,\n"
    "                 uploads and verifications by outcome\n"
    "  GET /api/boards, /api/boards/N?offset=O&limit=L, /api/players/P   the boards as JSON\n"
    "  GET /, /boards/N?page=K, /players/P, /search?name=TEXT           the boards' pages\n"
    "\n"
    "Operator's commands (run them as the user the service runs as):\n";

constexpr const char* kUsageEnd =
    "\n"
    "One line per request goes to standard error: time, client address, status,\n"
    "milliseconds, method and path, with every byte outside printable ASCII written as \\xHH.\n"
    "SIGINT or SIGTERM stops the service once the requests it has accepted are answered. A\n"
    "database file removed or replaced under the service ends it with status 1.\n";

constexpr int kLostCheckSeconds = 5;  // how often the store is asked whether it lost its file
constexpr int kSpareFiles = 64;       // descriptors kept for the store, the log and the rest

// The whole text must be a number within [low, high]. from_chars takes no leading space or '+',
// and "80x" fails because it stops before the end. *out is left untouched on failure.
bool ReadInt(const char* text, int low, int high, int* out) {
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [at, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || at != end || value < low || value > high) return false;
  *out = value;
  return true;
}

// Accepts fractions: "0.5" gives 500 and "2.0004" gives 2000 after rounding. The lower bound of
// 0.001 keeps the result at least 1 ms, and 3600 gives 3600000, well inside an int.
bool ReadMilliseconds(const char* text, int* out) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0.001 || seconds > 3600) {
    return false;
  }
  *out = static_cast<int>(std::lround(seconds * 1000));
  return true;
}

// Returns 2, the exit status main passes on for a wrong command line.
int Usage(const char* why) {
  std::fprintf(stderr, "slingward-scores: %s\n\n%s%s%s", why, kUsage, scores::kAdminUsage,
               kUsageEnd);
  return 2;
}

// Raises the open-file limit as far as the system lets this process, and returns it.
rlim_t RaiseFileLimit() {
  rlimit limit{};
  // When the limit cannot be read, 1024 is assumed.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    // The soft limit is raised to the hard one; the limit is read again so that the value returned
    // is the one in force, even if setrlimit refused.
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument can name an operator's command; the whole rest of the line then
  // belongs to RunAdmin.
  if (argc > 1 && scores::IsAdminCommand(argv[1])) {
    return scores::RunAdmin(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
  }

  scores::ServerOptions options;
  scores::ServiceOptions service_options;
  scores::VerifyOptions verify;
  std::string db = "slingward-scores.sqlite";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s%s", kUsage, scores::kAdminUsage, kUsageEnd);
      return 0;
    }
    if (arg == "--require-verified") {
      service_options.verified_only = true;
      continue;
    }
    // Every option below takes the next argument as its value, whatever it looks like; a last
    // option without one ends here.
    if (i + 1 >= argc) return Usage((arg + " needs a value, or is not an option").c_str());
    const char* value = argv[++i];
    if (arg == "--bind") {
      options.bind = value;
    } else if (arg == "--port") {
      if (!ReadInt(value, 0, 65535, &options.port)) return Usage("--port takes 0..65535");
    } else if (arg == "--db") {
      db = value;
      if (db.empty()) return Usage("--db needs a file or a postgresql:// URL");
    } else if (arg == "--threads") {
      if (!ReadInt(value, 1, 256, &options.threads)) return Usage("--threads takes 1..256");
    } else if (arg == "--io-threads") {
      if (!ReadInt(value, 1, 64, &options.io_threads)) return Usage("--io-threads takes 1..64");
    } else if (arg == "--max-connections") {
      if (!ReadInt(value, 1, 1000000, &options.max_connections)) {
        return Usage("--max-connections takes 1..1000000");
      }
    } else if (arg == "--max-per-address") {
      if (!ReadInt(value, 1, 1000000, &options.max_per_address)) {
        return Usage("--max-per-address takes 1..1000000");
      }
    } else if (arg == "--game-url") {
      options.web.game_url = value;
      if (!options.web.game_url.starts_with("https://") &&
          !options.web.game_url.starts_with("http://")) {
        return Usage("--game-url takes an http:// or https:// URL");
      }
    } else if (arg == "--head-timeout") {
      if (!ReadMilliseconds(value, &options.head_timeout_ms)) {
        return Usage("--head-timeout takes 0.001..3600 seconds");
      }
    } else if (arg == "--body-timeout") {
      if (!ReadMilliseconds(value, &options.body_timeout_ms)) {
        return Usage("--body-timeout takes 0.001..3600 seconds");
      }
    } else if (arg == "--verifier") {
      verify.verifier = value;
    } else if (arg == "--verifier-data") {
      verify.data = value;
    } else if (arg == "--verifiers") {
      if (!ReadInt(value, 1, 256, &verify.workers)) return Usage("--verifiers takes 1..256");
    } else if (arg == "--verifier-cpu") {
      if (!ReadInt(value, 1, 3600, &verify.limits.cpu_seconds)) {
        return Usage("--verifier-cpu takes 1..3600 seconds");
      }
    } else if (arg == "--verifier-memory") {
      int mib = 0;
      if (!ReadInt(value, 0, 1 << 20, &mib)) return Usage("--verifier-memory takes 0..1048576 MiB");
      // MiB to bytes: 1024 becomes 1073741824, and 0 stays 0.
      verify.limits.address_space = static_cast<uint64_t>(mib) << 20;
    } else if (arg == "--verifier-deadline") {
      if (!ReadMilliseconds(value, &verify.limits.deadline_ms)) {
        return Usage("--verifier-deadline takes 0.001..3600 seconds");
      }
    } else if (arg == "--replay-queue" || arg == "--replays-per-player" ||
               arg == "--replays-per-address") {
      int n = 0;
      if (!ReadInt(value, 1, 1000000, &n)) return Usage((arg + " takes 1..1000000").c_str());
      (arg == "--replay-queue"         ? verify.caps.total
       : arg == "--replays-per-player" ? verify.caps.per_player
                                       : verify.caps.per_address) = static_cast<size_t>(n);
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  // The health-check queue follows the worker count and is not an option: the default 4 threads
  // give 32.
  options.queue = static_cast<size_t>(options.threads) * 8;

  // SIGINT and SIGTERM are taken by a thread of their own (sigwait), so the stop is ordinary
  // code rather than a signal handler. Every thread started after this inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is a failed write, not our end

  // The writer thread starts here, after the mask is set, so it too leaves SIGINT and SIGTERM to
  // sigwait.
  scores::BatchLog log(STDERR_FILENO);
  const auto say = [&log](const std::string& text) {
    log.Line(scores::UtcNow() + " slingward-scores: " + text);
  };

  const rlim_t files = RaiseFileLimit();
  // Example: a limit of 1024 files, 4 threads and --io-threads left at 0 give 1024 - 64 - 4 - 0 =
  // 956, so the default 10000 is lowered to 956. When the result is 0 or less, the cap becomes 1.
  const int most = static_cast<int>(std::min<rlim_t>(files, 2000000)) - kSpareFiles -
                   options.threads - options.io_threads;
  if (options.max_connections > most) {
    options.max_connections = std::max(1, most);
    say("--max-connections lowered to " + std::to_string(options.max_connections) +
        ": the process may open " + std::to_string(files) + " files");
  }

  std::unique_ptr<scores::Store> store;
  try {
    store = scores::OpenStore(db);
  } catch (const scores::StoreError& e) {
    say(scores::EscapeText(e.what()));
    return 1;
  }
  service_options.log = log.Sink();
  // The server is declared after the ranks and the desk it points to. Locals are destroyed in
  // reverse order, so it goes first. The log, declared before all of them, outlives every holder
  // of its Sink.
  scores::Service service(*store, service_options);
  scores::web::Ranks ranks(*store, {.refresh_ms = 500, .log = log.Sink()});
  options.ranks = &ranks;
  scores::ReplayDesk desk(*store, service, verify, log.Sink());
  options.replays = &desk;
  scores::HttpServer server(service, options, log.Sink());
  std::string error;
  if (!server.Bind(&error)) {
    say(error);
    return 1;
  }
  // Scripts read the port from this line.
  std::fprintf(stderr, "slingward-scores: listening on %s:%d, scores in %s\n", options.bind.c_str(),
               server.port(), store->Describe().c_str());
  say(std::string("replays verified by ") + verify.verifier + "; the tables show " +
      (service_options.verified_only ? "verified bests only" : "every best"));

  std::atomic<bool> done{false};
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    // done is set before main sends its own SIGTERM, so that wake-up returns here without logging
    // or calling Stop.
    if (done) return;  // woken by the program's own end
    say(std::string(strsignal(signal_number)) + ", stopping");
    server.Stop();
  });

  // The watch: a store that lost its database (an SQLite file removed or replaced) ends the
  // program, so that its supervisor starts it again on the real file.
  std::mutex watch_mutex;
  std::condition_variable watch_wake;
  std::string lost;
  std::thread watch([&] {
    std::unique_lock lock(watch_mutex);
    // wait_for returns false on each timeout, which runs one check of the store, and true once
    // done is set, which ends the loop.
    while (!watch_wake.wait_for(lock, std::chrono::seconds(kLostCheckSeconds),
                                [&] { return done.load(); })) {
      std::string why = store->Lost();
      if (why.empty()) continue;
      // lost is written under watch_mutex; main reads it only after joining this thread.
      lost = std::move(why);
      // The lock is released before Stop, which waits for Run to finish, so main can take
      // watch_mutex after Run without waiting on this thread.
      lock.unlock();
      say("the database is lost: " + scores::EscapeText(lost) + "; stopping");
      server.Stop();
      return;
    }
  });

  server.Run();
  {
    // done is set under the watch's mutex, so the watch cannot test its predicate between that and
    // the notify and sleep through it.
    std::lock_guard lock(watch_mutex);
    done = true;
  }
  watch_wake.notify_all();
  watch.join();
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper if no signal came
  stopper.join();
  say("stopped");
  // Makes sure "stopped" and every earlier line are written before the destructors run.
  log.Flush();
  // Status 1 only when the watch found the database lost; a stop by signal ends with 0.
  return lost.empty() ? 0 : 1;
}
