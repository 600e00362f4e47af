// A bounded load on a running score service (or on anything serving /Scores.php, such as
// nginx with a static file, for a ceiling), as many players' games make it: a fixed number of
// connections kept busy by one event loop, one HTTP/1.0 request per connection, the request
// stream fixed by --mode. Prints requests per second and the median, 99th-percentile and
// slowest latency. A board is filled beforehand with bench/scores_fill.
//   scores_load --port 8522 [--mode mixed|read|write] [--connections 50] [--seconds 10]
//               [--players-from N]
// mixed: every other request a submission, each a new player's first score (so a board's
// count and usually its top five change); read: only requests for the tables; write: only
// submissions. The new players' identities begin with 201001dd: apart from scores_fill's
// (20000101) and scores_store's (20020101), and far enough in the past to be plausible on
// any machine's clock.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/codec.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { kMixed, kRead, kWrite };

struct Options {
  int port = 8522;
  Mode mode = Mode::kMixed;
  int connections = 50;
  double seconds = 10;
  int64_t players_from = 0;  // the first new player's number
};

// A player's identity from a number: a made-up creation date and the number's nine digits.
std::string Identity(int64_t player) {
  const int64_t day = player / 1000000000;  // up to 28 further days for huge numbers
  char text[32];
  std::snprintf(text, sizeof text, "201001%02d%09lld", static_cast<int>(1 + day % 28),
                static_cast<long long>(player % 1000000000));
  return text;
}

scores::Submission NewPlayer(int64_t player, int board) {
  scores::Submission s;
  s.identity = Identity(player);
  s.name = "L" + std::to_string(player % 1000000000000);
  s.version = 1;
  const int kills = 10 + static_cast<int>(player % 5000);
  s.boards[static_cast<size_t>(board - 1)] = {30 * kills, kills};
  return s;
}

std::string SubmissionRequest(const scores::Scrambler& scrambler, int64_t player, int board) {
  const scores::Submission s = NewPlayer(player, board);
  std::string name = s.name;
  name.resize(scores::kNameLength, ' ');
  return "GET //Scores.php?Game=0522&Score=" +
         scores::EscapeForUrl(
             scrambler.Scramble(scores::BuildPayload(s, scores::kGameNumber, name))) +
         " HTTP/1.0\r\nHost: localhost\r\n\r\n";
}

// One connection's request in flight.
struct Slot {
  int fd = -1;
  bool sent = false;
  Clock::time_point started;
  std::string request, answer;
};

int Load(const Options& o) {
  const scores::Scrambler scrambler(scores::kGameKeyword, scores::kGameNumber);
  const std::string tables = "GET /Scores.php?Game=0522 HTTP/1.0\r\nHost: localhost\r\n\r\n";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  const int epoll = epoll_create1(0);
  std::vector<Slot> slots(static_cast<size_t>(o.connections));
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  int64_t sequence = 0, next_player = o.players_from, failed = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));

  const auto open = [&](size_t i) {
    Slot& s = slots[i];
    const bool write = o.mode == Mode::kWrite || (o.mode == Mode::kMixed && sequence % 2 == 0);
    ++sequence;
    s.request = write ? SubmissionRequest(scrambler, next_player++, 1) : tables;
    s.answer.clear();
    s.sent = false;
    s.started = Clock::now();
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
      ++failed;
      close(s.fd);
      s.fd = -1;
      return;
    }
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = i;
    epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &ev);
  };
  const auto finish = [&](size_t i, bool ok) {
    Slot& s = slots[i];
    close(s.fd);
    s.fd = -1;
    if (ok) {
      latencies.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - s.started).count());
    } else {
      ++failed;
    }
    if (Clock::now() < end) open(i);
  };

  for (size_t i = 0; i < slots.size(); ++i) open(i);
  std::vector<epoll_event> events(slots.size());
  char buffer[16384];
  for (;;) {
    const bool any =
        std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.fd >= 0; });
    if (!any) {
      if (Clock::now() >= end) break;
      for (size_t i = 0; i < slots.size(); ++i) open(i);  // every connect failed at once
      continue;
    }
    const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 100);
    for (int e = 0; e < n; ++e) {
      const size_t i = events[static_cast<size_t>(e)].data.u64;
      Slot& s = slots[i];
      if (s.fd < 0) continue;
      if (!s.sent && (events[static_cast<size_t>(e)].events & EPOLLOUT)) {
        const ssize_t sent = send(s.fd, s.request.data(), s.request.size(), MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(s.request.size())) {
          finish(i, false);
          continue;
        }
        s.sent = true;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = i;
        epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &ev);
        continue;
      }
      for (;;) {
        const ssize_t got = recv(s.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          if (s.answer.size() < 64)
            s.answer.append(buffer, static_cast<size_t>(std::min<ssize_t>(got, 64)));
          continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // The end of the answer (or a failure).
        finish(i, got == 0 && (s.answer.starts_with("HTTP/1.0 200") ||
                               s.answer.starts_with("HTTP/1.1 200")));
        break;
      }
    }
    // A request that has taken 10 s is given up.
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].fd >= 0 && now - slots[i].started > std::chrono::seconds(10)) finish(i, false);
    }
  }
  close(epoll);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(
                                   latencies.size() - 1,
                                   static_cast<size_t>(q * static_cast<double>(latencies.size())))];
  };
  std::printf("requests %zu  failed %lld  seconds %.2f  players %lld..%lld\n", latencies.size(),
              static_cast<long long>(failed), seconds, static_cast<long long>(o.players_from),
              static_cast<long long>(next_player - 1));
  std::printf("RESULT requests/s %.0f  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
              static_cast<double>(latencies.size()) / seconds, at(0.5), at(0.99),
              latencies.empty() ? 0.0 : latencies.back());
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") o.port = std::atoi(value.c_str());
    if (key == "--connections") o.connections = std::clamp(std::atoi(value.c_str()), 1, 10000);
    if (key == "--seconds") o.seconds = std::clamp(std::atof(value.c_str()), 0.1, 600.0);
    if (key == "--players-from") o.players_from = std::atoll(value.c_str());
    if (key == "--mode") {
      o.mode = value == "read" ? Mode::kRead : value == "write" ? Mode::kWrite : Mode::kMixed;
    }
  }
  return Load(o);
}
