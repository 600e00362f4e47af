// The in-test server over plain POSIX sockets.
#include "tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWaitMs = 10000;           // longest wait for a connection or request bytes
constexpr size_t kMaxRequest = 1 << 20;  // requests are read up to this many bytes

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int BoundSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  return ntohs(addr.sin_port);
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kWaitMs) == 1;
}

// Errors of a send or receive that mean the client has closed or reset the connection.
bool ClientGone(int error) { return error == EPIPE || error == ECONNRESET; }

// The body length a request head announces, 0 when none.
size_t ContentLength(const std::string& head) {
  const size_t at = head.find("Content-Length: ");
  return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
}

}  // namespace

TestServer::TestServer() : listener_(BoundSocket()), port_(PortOf(listener_)) {
  if (listen(listener_, 4) != 0) std::abort();
}

TestServer::~TestServer() {
  Join();
  close(listener_);
}

void TestServer::Serve(std::vector<Piece> script, Ending ending, Reading reading) {
  thread_ = std::thread(&TestServer::Run, this, std::move(script), ending, reading);
}

void TestServer::Join() {
  if (thread_.joinable()) thread_.join();
}

void TestServer::Run(std::vector<Piece> script, Ending ending, Reading reading) {
  if (!Readable(listener_)) return;
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  accepted_ = true;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A client that neither reads nor closes cannot hold a send for longer than the longest wait.
  const timeval send_wait{kWaitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_wait, sizeof send_wait);
  char piece[4096];
  while (reading != Reading::kNothing && received_.size() < kMaxRequest && Readable(fd)) {
    const ssize_t got = recv(fd, piece, sizeof piece, 0);
    if (got <= 0) break;
    received_.append(piece, static_cast<size_t>(got));
    const size_t head_end = received_.find("\r\n\r\n");
    if (reading == Reading::kRequest && head_end != std::string::npos &&
        received_.size() >= head_end + 4 + ContentLength(received_.substr(0, head_end))) {
      break;
    }
  }
  bool sending = true;
  for (const Piece& p : script) {
    std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    size_t streamed = 0;
    for (int i = 0; p.repeat == kEndless || i < p.repeat; ++i) {
      if (send(fd, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL) < 0) {
        client_closed_ = ClientGone(errno);
        sending = false;
        break;
      }
      streamed += p.bytes.size();
      if (p.repeat == kEndless &&
          (streamed >= kMaxStreamedBytes || std::chrono::steady_clock::now() > deadline)) {
        break;
      }
    }
    if (!sending) break;
    ++pieces_sent_;
  }
  if (ending == Ending::kWaitForClient) {
    // Whatever the client still sends is read and dropped until its end.
    size_t dropped = 0;
    while (!client_closed_ && dropped < kMaxRequest && Readable(fd)) {
      const ssize_t got = recv(fd, piece, sizeof piece, 0);
      if (got > 0) {
        dropped += static_cast<size_t>(got);
        continue;
      }
      client_closed_ = got == 0 || ClientGone(errno);
      break;
    }
  }
  if (ending == Ending::kReset) {
    // Closing with a zero linger time sends a reset instead of the orderly end.
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close(fd);
}

RefusingPort::RefusingPort() : fd_(BoundSocket()), port_(PortOf(fd_)) {}

RefusingPort::~RefusingPort() { close(fd_); }

std::vector<TestServer::Piece> TestServer::OneBytePerPiece(const std::string& bytes, int pause_ms) {
  std::vector<Piece> script;
  for (char c : bytes) script.push_back({std::string(1, c), pause_ms});
  return script;
}
