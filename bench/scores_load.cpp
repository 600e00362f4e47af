// A bounded load on a running score service, as many players' games would make it: each
// client sends its requests one after another, one HTTP/1.0 connection each, and every other
// one is a submission (a new best for one of the client's players) while the rest ask for the
// tables. Prints requests per second and the median, 99th-percentile and slowest latency.
//   scores_load --port 8522 [--clients 50] [--requests 200]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "server/codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// One exchange; true when the service answered 200.
bool Exchange(int port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
    }
    ok = answer.starts_with("HTTP/1.1 200") || answer.starts_with("HTTP/1.0 200");
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8522, clients = 50, requests = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--port")) port = value;
    if (!std::strcmp(argv[i], "--clients")) clients = std::clamp(value, 1, 1000);
    if (!std::strcmp(argv[i], "--requests")) requests = std::clamp(value, 1, 100000);
  }
  const scores::Scrambler scrambler(scores::kGameKeyword, scores::kGameNumber);
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::vector<double>& mine = latencies[static_cast<size_t>(c)];
      mine.reserve(static_cast<size_t>(requests));
      for (int i = 0; i < requests; ++i) {
        std::string target = "/Scores.php?Game=0522";
        if (i % 2 == 0) {
          // Ten players per client, each improving now and then on one of the three boards.
          scores::Submission s;
          s.identity = "20261213" + std::to_string(100000000 + c * 10 + i % 10).substr(0, 9);
          s.name = "Load" + std::to_string(c);
          s.version = 1;
          const int kills = 10 + i;
          s.boards[static_cast<size_t>(i % 3)] = {30 * kills, kills};
          std::string name = s.name;
          name.resize(scores::kNameLength, ' ');
          target = "//Scores.php?Game=0522&Score=" +
                   scores::EscapeForUrl(
                       scrambler.Scramble(scores::BuildPayload(s, scores::kGameNumber, name)));
        }
        const Clock::time_point sent = Clock::now();
        if (!Exchange(port, target)) ++failed;
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> all;
  for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  const auto at = [&all](double q) {
    return all[std::min(all.size() - 1, static_cast<size_t>(q * static_cast<double>(all.size())))];
  };
  std::printf("requests %zu  failed %d  seconds %.2f\n", all.size(), failed.load(), seconds);
  std::printf("RESULT requests/s %.0f  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
              static_cast<double>(all.size()) / seconds, at(0.5), at(0.99), all.back());
  return failed == 0 ? 0 : 1;
}
