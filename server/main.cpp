// slingward-scores: the game's online score service. Keeps each player's best score per board
// in SQLite (the default) or PostgreSQL and answers the game's score requests over HTTP.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "server/service.h"
#include "server/store.h"

namespace {

constexpr const char* kUsage =
    "Usage: slingward-scores [--bind ADDRESS] [--port PORT] [--db DATABASE] [--threads N]\n"
    "\n"
    "The online score service of Slingward. Keeps each player's best score per board and\n"
    "answers the game's requests for /Scores.php with the five best of each board.\n"
    "\n"
    "  --bind ADDRESS   address to listen on (default 127.0.0.1; 0.0.0.0 for every one)\n"
    "  --port PORT      port to listen on (default 8522; 0 picks a free one)\n"
    "  --db DATABASE    an SQLite file, created on first start (default\n"
    "                   ./slingward-scores.sqlite), or postgresql://user@host/dbname to\n"
    "                   share one PostgreSQL database between several services\n"
    "  --threads N      requests answered at once (default 8)\n"
    "  --help           show this text\n"
    "\n"
    "One line per request goes to standard error: time, client, status, milliseconds.\n"
    "SIGINT or SIGTERM stops the service once the requests it has accepted are answered.\n";

bool ReadInt(const char* text, int low, int high, int* out) {
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [at, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || at != end || value < low || value > high) return false;
  *out = value;
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr, "slingward-scores: %s\n\n%s", why, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  scores::ServerOptions options;
  std::string db = "slingward-scores.sqlite";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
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
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  // SIGINT and SIGTERM are taken by a thread of their own (sigwait), so the stop is ordinary
  // code rather than a signal handler. Every thread started after this inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is a failed write, not our end

  std::unique_ptr<scores::Store> store;
  try {
    store = scores::OpenStore(db);
  } catch (const scores::StoreError& e) {
    std::fprintf(stderr, "slingward-scores: %s\n", e.what());
    return 1;
  }
  const scores::Service service(*store);
  std::mutex log_mutex;
  scores::HttpServer server(service, options, [&log_mutex](const std::string& line) {
    std::lock_guard lock(log_mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  std::string error;
  if (!server.Bind(&error)) {
    std::fprintf(stderr, "slingward-scores: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "slingward-scores: listening on %s:%d, scores in %s\n", options.bind.c_str(),
               server.port(), store->Describe().c_str());

  std::atomic<bool> done{false};
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    if (done) return;  // woken by the program's own end
    std::fprintf(stderr, "slingward-scores: %s, stopping\n", strsignal(signal_number));
    server.Stop();
  });
  server.Run();
  done = true;
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper if no signal came
  stopper.join();
  std::fprintf(stderr, "slingward-scores: stopped\n");
  return 0;
}
