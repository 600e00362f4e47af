// A one-connection TCP server on 127.0.0.1 for the tests of sockets, HTTP and the score
// exchange. It runs on its own thread: accepts one connection, reads the request head (and a
// body of the length the head gives), then plays a script of byte pieces with pauses and closes,
// gracefully or with a reset, or once the client has closed. Every wait is bounded.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A port on 127.0.0.1 that refuses connections while the object lives: bound, never listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
};

class TestServer {
 public:
  // A Piece's repeat count for a stream without end: the bytes go out again and again until
  // the client goes away, or at the latest until kMaxStreamedBytes or the longest wait.
  static constexpr int kEndless = -1;
  static constexpr size_t kMaxStreamedBytes = size_t{32} << 20;

  struct Piece {
    std::string bytes;
    int pause_ms = 0;  // waited before sending the piece
    int repeat = 1;    // times the bytes are sent, or kEndless
  };
  // kWaitForClient: after the script, the server waits for the client to close before it
  // closes too.
  enum class Ending { kClose, kReset, kWaitForClient };
  enum class Reading { kRequest, kUntilClosed, kNothing };

  TestServer();  // listens on an ephemeral port
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void Serve(std::vector<Piece> script, Ending ending = Ending::kClose,
             Reading reading = Reading::kRequest);
  // Waits for the server thread to end.
  void Join();

  int port() const { return port_; }
  const std::string& received() const { return received_; }  // after Join
  bool accepted() const { return accepted_; }  // at any time: a connection was accepted
  // After Join: the server saw the client end the connection (a send refused because the
  // client had gone, or, waiting for the client, the end of its stream or a reset).
  bool client_closed() const { return client_closed_; }
  int pieces_sent() const { return pieces_sent_.load(); }

  // The script that sends the bytes one per piece.
  static std::vector<Piece> OneBytePerPiece(const std::string& bytes, int pause_ms);

 private:
  void Run(std::vector<Piece> script, Ending ending, Reading reading);

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
  std::atomic<bool> accepted_{false};
  bool client_closed_ = false;
  std::atomic<int> pieces_sent_{0};
};
