// The game sends a new best's replay to the score service's host (POST /replays), once, and
// keeps it marked unsent until the service answers 202; the next start sends a marked one
// again; a damaged or foreign marked file is said once and not sent. Against a small HTTP
// server on 127.0.0.1 in the test, with the sim running in real time so that the exchanges
// have the wall-clock time they would have.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/save_record.h"

namespace {

// Accepts any number of connections on 127.0.0.1 for as long as it lives (each one read for at
// most 5 s, up to 1 MiB), keeps every request, and answers POST /replays with the status given
// and anything else with an empty 200. The game's HTTP client writes every path after a slash
// of its own ("GET //Scores.php"), and the score service takes both forms; so does this.
class LoopbackHttp {
 public:
  struct Request {
    std::string method, path, head, body;
  };

  explicit LoopbackHttp(int replay_status) : status_(replay_status) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0)
      std::abort();
    socklen_t length = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttp() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<Request> Posts() {
    std::vector<Request> posts;
    for (const Request& r : Requests()) {
      if (r.method == "POST") posts.push_back(r);
    }
    return posts;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Serve(fd);
    }
  }

  void Serve(int fd) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t head_end = std::string::npos, wanted = 0;
    while (std::chrono::steady_clock::now() < deadline && data.size() < (1u << 20)) {
      if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char block[4096];
      const ssize_t n = recv(fd, block, sizeof block, 0);
      if (n <= 0) break;
      data.append(block, size_t(n));
      if (head_end == std::string::npos &&
          (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = data.find("Content-Length: ");
        if (at != std::string::npos && at < head_end)
          wanted = std::strtoul(data.c_str() + at + 16, nullptr, 10);
      }
    }
    Request r;
    if (head_end != std::string::npos) {
      r.head = data.substr(0, head_end);
      r.body = data.substr(head_end + 4);
      r.method = r.head.substr(0, r.head.find(' '));
      const size_t path = r.head.find(' ') + 1;
      r.path = r.head.substr(path, r.head.find(' ', path) - path);
    }
    const std::string answer =
        r.method == "POST" && (r.path == "/replays" || r.path == "//replays")
            ? "HTTP/1.0 " + std::to_string(status_) + " Whatever\r\nContent-Length: 0\r\n\r\n"
            : std::string("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(r);
  }

  int status_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

class ReplayUploadTest : public SimRunTest {
 protected:
  // A player with an identity, `name` (none when empty), and a Normal board whose five places
  // hold -1, so that any finished game of Normal is its new best.
  void WritePlayer(const std::string& name) {
    SaveRecordModel m;
    for (const auto& [slot, value] : {std::pair{0, 7}, {1, 7}, {6, 522}, {11, 1}, {12, 1}}) {
      m.options[size_t(slot)] = value;
    }
    m.options[5] = 3;
    const std::string shown = name.empty() ? "Name" : name;
    for (size_t j = 0; j < 13; ++j) m.name[j] = j < shown.size() ? shown[j] - 32 : 0;
    m.id_a = 20260101;
    m.id_b = 120000123;
    constexpr int kNormal = 2, kBoardInts = 20;
    for (int k = 0; k < 5; ++k) m.scores[size_t(kNormal * kBoardInts + k)] = -1;
    std::ofstream(Path(".tandemstate"), std::ios::binary | std::ios::trunc) << m.Text();
  }

  // A short game of Normal, quit from the pause screen and filed, in real time; then
  // `after` more updates.
  ProcessResult PlayShortGame(int port, int after) {
    const int u = kMenuUp;
    std::string script = Tap(u, 13) + Tap(u + 6, 13) + Tap(u + 40, 32);
    const int quit = u + 80;
    script += Tap(quit, 27) + Tap(quit + 6, 38) + Tap(quit + 12, 38) + Tap(quit + 18, 13);
    return Run({"--real-time", "--updates", std::to_string(quit + 120 + after), "--script",
                WriteScript("short.txt", script)},
               {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(port)});
  }

  // A run that starts the game and leaves it at the menu.
  ProcessResult Start(int port) {
    return Run({"--real-time", "--updates", "100"},
               {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(port)});
  }
};

TEST_F(ReplayUploadTest, ANewBestIsSentOnceAndNoLongerMarkedOnceTaken) {
  LoopbackHttp service(202);
  WritePlayer("Tester");
  const ProcessResult r = PlayShortGame(service.port(), 60);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(Exists(Path("replays/best-2.replay")));
  const std::vector<LoopbackHttp::Request> posts = service.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "//replays");
  EXPECT_EQ(posts[0].body, ReadText(Path("replays/best-2.replay")));
  EXPECT_NE(posts[0].head.find("Content-Type: application/octet-stream"), std::string::npos);
  EXPECT_FALSE(Exists(Path("replays/best-2.unsent"))) << "taken, so no longer marked";
  // The score exchange went to the same host, as it always does.
  EXPECT_GE(service.Requests().size(), 2u);
  // Taken: the next start sends nothing more.
  LoopbackHttp later(202);
  ASSERT_EQ(Start(later.port()).status, 0);
  EXPECT_TRUE(later.Posts().empty());
}

TEST_F(ReplayUploadTest, AReplayNotTakenIsSentAgainAtTheNextStart) {
  {
    LoopbackHttp busy(503);
    WritePlayer("Tester");
    ASSERT_EQ(PlayShortGame(busy.port(), 60).status, 0);
    EXPECT_EQ(busy.Posts().size(), 1u) << "sent once in the run, not again";
  }
  EXPECT_TRUE(Exists(Path("replays/best-2.unsent")));
  // No service at all: still marked.
  RefusingPort none;
  ASSERT_EQ(Start(none.port()).status, 0);
  EXPECT_TRUE(Exists(Path("replays/best-2.unsent")));
  LoopbackHttp service(202);
  ASSERT_EQ(Start(service.port()).status, 0);
  const std::vector<LoopbackHttp::Request> posts = service.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, ReadText(Path("replays/best-2.replay")));
  EXPECT_FALSE(Exists(Path("replays/best-2.unsent")));
}

TEST_F(ReplayUploadTest, NothingIsSentWithoutAName) {
  LoopbackHttp service(202);
  WritePlayer("");
  ASSERT_EQ(PlayShortGame(service.port(), 30).status, 0);
  EXPECT_TRUE(Exists(Path("replays/best-2.replay")));
  EXPECT_TRUE(service.Posts().empty());
  EXPECT_FALSE(Exists(Path("replays/best-2.unsent")));
}

TEST_F(ReplayUploadTest, ADamagedOrForeignMarkedReplayIsSaidOnceAndNotSent) {
  LoopbackHttp service(202);
  WritePlayer("Tester");
  ASSERT_EQ(PlayShortGame(service.port(), 30).status, 0);
  ASSERT_EQ(service.Posts().size(), 1u);
  const std::string genuine = ReadText(Path("replays/best-2.replay"));
  // Board 1 holds a damaged file, board 3 the replay relabelled with another identity: both
  // marked unsent.
  std::ofstream(Path("replays/best-1.replay"), std::ios::binary) << genuine.substr(0, 40);
  replay::Replay other;
  std::string reason;
  ASSERT_TRUE(
      replay::Decode(std::span(reinterpret_cast<const uint8_t*>(genuine.data()), genuine.size()),
                     &other, &reason));
  other.head.identity = "20251224093000777";
  other.head.board = 3;
  std::vector<uint8_t> relabelled;
  ASSERT_TRUE(replay::Encode(other, true, &relabelled, &reason));
  std::ofstream(Path("replays/best-3.replay"), std::ios::binary)
      .write(reinterpret_cast<const char*>(relabelled.data()), std::streamsize(relabelled.size()));
  for (const char* marker : {"replays/best-1.unsent", "replays/best-3.unsent"}) {
    std::ofstream(Path(marker)).flush();
  }
  LoopbackHttp later(202);
  const ProcessResult first = Start(later.port());
  ASSERT_EQ(first.status, 0);
  EXPECT_TRUE(later.Posts().empty());
  EXPECT_NE(first.err.find("best-1.replay: ignored: truncated\n"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("best-3.replay: ignored: another player's replay\n"), std::string::npos)
      << first.err;
  EXPECT_FALSE(Exists(Path("replays/best-1.unsent")));
  EXPECT_FALSE(Exists(Path("replays/best-3.unsent")));
  // Said once: the next start is quiet about them.
  const ProcessResult second = Start(later.port());
  EXPECT_EQ(second.err.find("ignored"), std::string::npos) << second.err;
}

}  // namespace
