// Replay uploads to a running score service, as many finished games make them: a number of
// replays, each a new player's, posted over a fixed number of connections (one request per
// connection), then the wait until the service has verified them all. Prints the uploads
// accepted per second and the verifications per second from the first upload to the last
// verification (read from GET /metrics).
//   scores_upload --port 8522 [--replays 400] [--connections 4] [--size BYTES]
//                 [--from FILE... [--relabel N]]
// The replays are made here (well-formed, claiming a result; only a verifier that trusts its
// files verifies them), padded with a run of further updates to about --size bytes; --from
// posts the given replay files instead (genuine games, each of its own player), once each;
// with --relabel, N copies of each instead, each under another identity (a stolen replay: the
// verifier re-runs it, and it fails).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    for (size_t at = 0; at < request.size();) {
      const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return answer;
}

int Status(const std::string& answer) {
  return answer.starts_with("HTTP/") ? std::atoi(answer.c_str() + answer.find(' ') + 1) : -1;
}

// Every verification the service has finished, whatever its result.
double Verified(int port) {
  const std::string text = Exchange(port, "GET /metrics HTTP/1.0\r\n\r\n");
  double sum = 0;
  const std::string key = "\nslingward_scores_verifications_total{";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    sum += std::atof(text.c_str() + text.find("} ", at) + 2);
  }
  return sum;
}

std::vector<uint8_t> Made(int n, size_t size) {
  replay::Replay r;
  char identity[32];
  std::snprintf(identity, sizeof identity, "20100301%09d", n);
  r.head.game_version = "bench";
  r.head.data_digest = "00";
  r.head.identity = identity;
  r.head.name = "U" + std::to_string(n);
  r.head.board = 1 + n % 3;
  r.head.kills = 10 + n % 100;
  r.head.score = r.head.kills * 30;
  // A varying clock run after run: about 2 bytes of file each.
  const int64_t runs = static_cast<int64_t>(size / 2) + 1;
  r.head.updates = runs;
  const int32_t one = 1;
  replay::AppendRead(r.streams[replay::kStreamRenders], 1, &one, static_cast<uint32_t>(runs));
  for (int64_t i = 0; i < runs; ++i) {
    const int32_t clock = static_cast<int32_t>(i * 16 + (i * 7919 + n) % 5);
    replay::AppendRead(r.streams[replay::kStreamClock], 1, &clock);
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!replay::Encode(r, false, &bytes, &reason)) {
    std::fprintf(stderr, "scores_upload: %s\n", reason.c_str());
    std::exit(2);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8522, replays = 400, connections = 4, relabel = 0;
  size_t size = 8192;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--from") {
      while (i + 1 < argc && argv[i + 1][0] != '-') files.push_back(argv[++i]);
      continue;
    }
    if (i + 1 >= argc) return 2;
    const char* value = argv[++i];
    if (arg == "--port") {
      port = std::atoi(value);
    } else if (arg == "--replays") {
      replays = std::atoi(value);
    } else if (arg == "--relabel") {
      relabel = std::atoi(value);
    } else if (arg == "--connections") {
      connections = std::atoi(value);
    } else if (arg == "--size") {
      size = static_cast<size_t>(std::atol(value));
    } else {
      std::fprintf(stderr, "scores_upload: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  std::vector<std::string> requests;
  size_t bytes = 0;
  const auto add = [&](const std::vector<uint8_t>& body) {
    bytes += body.size();
    requests.push_back("POST /replays HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + std::string(body.begin(), body.end()));
  };
  if (!files.empty()) {
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      if (relabel == 0) {
        add(bytes);
        continue;
      }
      replay::Replay r;
      std::string reason;
      if (!replay::Decode(bytes, &r, &reason)) {
        std::fprintf(stderr, "scores_upload: %s: %s\n", f.c_str(), reason.c_str());
        return 2;
      }
      for (int n = 0; n < relabel; ++n) {
        char identity[32];
        std::snprintf(identity, sizeof identity, "20100401%09d", static_cast<int>(requests.size()));
        r.head.identity = identity;
        std::vector<uint8_t> copy;
        replay::Encode(r, true, &copy, &reason);
        add(copy);
      }
    }
  } else {
    for (int n = 0; n < replays; ++n) add(Made(n, size));
  }

  const double verified_before = Verified(port);
  std::atomic<size_t> next{0};
  std::atomic<int> accepted{0}, refused{0};
  std::mutex statuses_mutex;
  std::map<int, int> statuses;  // of the refusals
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < requests.size();) {
        const int status = Status(Exchange(port, requests[i]));
        (status == 202 ? accepted : refused)++;
        if (status != 202) {
          std::lock_guard lock(statuses_mutex);
          ++statuses[status];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double upload_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(10);
  double done = 0;
  while ((done = Verified(port) - verified_before) < accepted && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double all_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("replays %zu of %zu bytes on average; accepted %d, refused %d\n", requests.size(),
              requests.empty() ? 0 : bytes / requests.size(), accepted.load(), refused.load());
  for (const auto& [status, n] : statuses) std::printf("refused with %d: %d\n", status, n);
  std::printf("RESULT uploads/s %.0f verifications/s %.1f (%.0f verified in %.2f s)\n",
              accepted / upload_seconds, done / all_seconds, done, all_seconds);
  return refused > 0 || done < accepted ? 1 : 0;
}
