// The boards on the web at size, for docs/PERFORMANCE.md: a store whose board 1 scores_fill has
// filled (bench/scores_web.sh fills 1,000,000 players on SQLite and PostgreSQL), read whole into
// memory, then rank and page lookups timed one by one:
//   scores_web_bench --db DB [--lookups N] [--changes C]
// prints the time to read the board and the memory it took, then for N lookups each (default
// 20,000) the median, 99th percentile and worst time of: a page of 50 at a random offset, a
// random player's rank and neighbours, a name search, each in memory and as a whole answer
// (the JSON or the HTML page built), and a page and a player over HTTP on 127.0.0.1 through
// the service's own front; then C new scores (default 1,000) stored at once and the time the
// ranks take to follow them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/http/http_front.h"
#include "server/service.h"
#include "server/store/store.h"
#include "server/web/ranks.h"
#include "server/web/web.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Resident memory of this process, MiB.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// One fill player's identity (bench/scores_fill.cpp): 20000101 and k in 9 digits.
std::string FillIdentity(long long k) {
  std::string digits = std::to_string(k % 1000000000);
  return "20000101" + std::string(9 - digits.size(), '0') + digits;
}

void Report(const char* what, std::vector<Clock::duration>& times) {
  std::sort(times.begin(), times.end());
  const auto at = [&](double p) {
    return Ms(times[std::min(times.size() - 1, static_cast<size_t>(p * times.size()))]);
  };
  std::printf("  %-44s p50 %8.4f ms  p99 %8.4f ms  max %8.3f ms  (%zu)\n", what, at(0.5), at(0.99),
              Ms(times.back()), times.size());
}

void Time(const char* what, int n, const std::function<void(int)>& lookup) {
  std::vector<Clock::duration> times;
  times.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Clock::time_point start = Clock::now();
    lookup(i);
    times.push_back(Clock::now() - start);
  }
  Report(what, times);
}

// One GET over a new connection, as a browser behind no proxy makes it; the answer's size.
size_t HttpGet(int port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t got = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) got += static_cast<size_t>(n);
  }
  close(fd);
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  int lookups = 20000, changes = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--db")) db = argv[i + 1];
    if (!std::strcmp(argv[i], "--lookups")) lookups = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--changes")) changes = std::atoi(argv[i + 1]);
  }
  if (db.empty() || lookups < 1 || changes < 0) {
    std::fprintf(stderr, "usage: scores_web_bench --db DB [--lookups N] [--changes C]\n");
    return 2;
  }
  try {
    auto store = scores::OpenStore(db);
    const double before = ResidentMiB();
    Clock::time_point start = Clock::now();
    scores::web::Ranks ranks(*store, {.refresh_ms = 0, .log = {}});
    if (!ranks.Sync()) return 1;
    const long long players = ranks.Page(1, 0, 0).players;
    std::printf("%s: board 1 of %lld players read whole in %.0f ms, %.0f MiB resident for it\n",
                store->Describe().c_str(), players, Ms(Clock::now() - start),
                ResidentMiB() - before);
    if (players < 1) return 1;

    std::mt19937_64 random(522);
    const auto any = [&](long long n) {
      return static_cast<long long>(random() % static_cast<unsigned long long>(n));
    };
    size_t sink = 0;
    std::printf(" in memory:\n");
    Time("page of 50 at a random offset", lookups,
         [&](int) { sink += ranks.Page(1, static_cast<size_t>(any(players)), 50).entries.size(); });
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back(ranks.PublicId(FillIdentity(1 + any(players))));
    Time("a random player's rank and 5 + 5 around", lookups,
         [&](int i) { sink += ranks.Player(ids[static_cast<size_t>(i) % ids.size()]).size(); });
    Time("a search for a name's beginning (50 shown)", lookups,
         [&](int) { sink += ranks.Search("fill" + std::to_string(1 + any(999)), 50).size(); });
    std::printf(" the whole answer built (no socket):\n");
    Time("GET /api/boards/1?offset=O&limit=100", lookups, [&](int) {
      sink += scores::web::Answer(
                  ranks, "/api/boards/1?offset=" + std::to_string(any(players)) + "&limit=100")
                  ->body.size();
    });
    Time("GET /boards/1?page=K (HTML)", lookups, [&](int) {
      sink += scores::web::Answer(ranks,
                                  "/boards/1?page=" + std::to_string(1 + any((players + 49) / 50)))
                  ->body.size();
    });
    Time("GET /api/players/P", lookups, [&](int i) {
      sink += scores::web::Answer(ranks, "/api/players/" + ids[static_cast<size_t>(i) % ids.size()])
                  ->body.size();
    });
    Time("GET /players/P (HTML)", lookups, [&](int i) {
      sink += scores::web::Answer(ranks, "/players/" + ids[static_cast<size_t>(i) % ids.size()])
                  ->body.size();
    });

    // Over HTTP, through the service's own front, one connection per request.
    scores::ServiceOptions service_options;
    service_options.refresh_ms = 0;
    scores::Service service(*store, service_options);
    scores::ServerOptions options;
    options.port = 0;
    options.io_threads = 1;
    options.ranks = &ranks;
    scores::HttpServer server(service, options, nullptr);
    std::string error;
    if (!server.Bind(&error)) {
      std::fprintf(stderr, "scores_web_bench: %s\n", error.c_str());
      return 1;
    }
    std::thread running([&] { server.Run(); });
    std::printf(" over HTTP on 127.0.0.1 (a connection each):\n");
    const int http = std::min(lookups, 5000);
    Time("GET /api/boards/1?offset=O&limit=100", http, [&](int) {
      sink += HttpGet(server.port(),
                      "/api/boards/1?offset=" + std::to_string(any(players)) + "&limit=100");
    });
    Time("GET /boards/1?page=K (HTML)", http, [&](int) {
      sink +=
          HttpGet(server.port(), "/boards/1?page=" + std::to_string(1 + any((players + 49) / 50)));
    });
    Time("GET /api/players/P", http, [&](int i) {
      sink += HttpGet(server.port(), "/api/players/" + ids[static_cast<size_t>(i) % ids.size()]);
    });

    // New scores, stored at once, followed.
    if (changes > 0) {
      std::vector<scores::Submission> batch;
      for (int i = 0; i < changes; ++i) {
        scores::Submission s;
        s.identity = FillIdentity(900000000 + random() % 90000000);
        s.name = "New" + std::to_string(i);
        s.version = 1;
        s.boards[0] = {static_cast<int>(1 + random() % 140000), 100};
        batch.push_back(s);
      }
      store->SubmitAll(batch);
      start = Clock::now();
      ranks.Sync();
      std::printf(" %d new scores stored at once, followed in %.1f ms; %lld players now\n", changes,
                  Ms(Clock::now() - start), static_cast<long long>(ranks.Page(1, 0, 0).players));
    }
    server.Stop();
    running.join();
    if (sink == 0) std::printf("(nothing read)\n");
  } catch (const scores::StoreError& e) {
    std::fprintf(stderr, "scores_web_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
