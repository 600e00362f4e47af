// A client of the score service as the game is one: one HTTP/1.0 GET per connection, the
// answer read up to the end of the connection. Also the game's own requests built for a
// submission, and a service process started on a free port of 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/codec.h"
#include "tests/support/process.h"

struct HttpAnswer {
  int status = -1;   // -1: no connection or no answer
  std::string head;  // status line and header lines
  std::string body;
};

// A connection to 127.0.0.1:port whose reads give up after `timeout_ms`; -1 when refused.
inline int ConnectLoopback(int port, int timeout_ms = 10000) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes, then reads an answer until the server closes (or the read times out) and
// closes the connection.
inline HttpAnswer Exchange(int fd, const std::string& bytes) {
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  HttpAnswer answer;
  const size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos || text.compare(0, 5, "HTTP/") != 0) return answer;
  answer.head = text.substr(0, end);
  answer.body = text.substr(end + 4);
  answer.status = std::atoi(text.c_str() + text.find(' ') + 1);
  return answer;
}

// Sends `request` as it stands to 127.0.0.1:port and reads until the server closes.
inline HttpAnswer SendRaw(int port, const std::string& request) {
  const int fd = ConnectLoopback(port);
  return fd < 0 ? HttpAnswer{} : Exchange(fd, request);
}

inline HttpAnswer Get(int port, const std::string& target) {
  return SendRaw(port, "GET " + target + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
}

// The target the game sends for a submission.
inline std::string SubmissionTarget(const scores::Submission& s) {
  std::string name = s.name;
  name.resize(scores::kNameLength, ' ');
  const scores::Scrambler game(scores::kGameKeyword, scores::kGameNumber);
  return "//Scores.php?Game=0522&Score=" +
         scores::EscapeForUrl(game.Scramble(scores::BuildPayload(s, scores::kGameNumber, name)));
}

// A player's 17-digit identity, made on 1 January 2026.
inline std::string PlayerIdentity(int player) {
  return "20260101" + std::to_string(100000000 + player).substr(0, 9);
}

// A submission of one player's score on one board (1..3).
inline scores::Submission OneScore(int player, const std::string& name, int board, int score,
                                   int kills) {
  scores::Submission s;
  s.identity = PlayerIdentity(player);
  s.name = name;
  s.version = 1;
  s.boards[static_cast<size_t>(board - 1)] = {score, kills};
  return s;
}

// A board as "players: name=score/kills ...", best first.
inline std::string Shown(const scores::BoardTable& t) {
  std::string text = std::to_string(t.players) + ":";
  for (const scores::Place& p : t.top) {
    text += " " + p.name + "=" + std::to_string(p.score) + "/" + std::to_string(p.kills);
  }
  return text;
}

// An answer split at "{": the head, 22 fields per board, and the empty piece after the last.
inline std::vector<std::string> AnswerFields(const std::string& body) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = body.find('{', start)) != std::string::npos; start = at + 1) {
    fields.push_back(body.substr(start, at - start));
  }
  fields.push_back(body.substr(start));
  return fields;
}

// The field of an answer where a board's place (0..4) begins: its number, then its name,
// score and kills.
inline size_t PlaceField(int board, int place) {
  return 1 + 22 * static_cast<size_t>(board - 1) + 4 * static_cast<size_t>(place);
}

// A socket bound to a port of 127.0.0.1 the system chose, which goes in `port`.
inline int BoundLoopbackSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  *port = ntohs(addr.sin_port);
  return fd;
}

// A port of 127.0.0.1 that was free a moment ago.
inline int FreePort() {
  int port = 0;
  close(BoundLoopbackSocket(&port));
  return port;
}

// slingward-scores running on a free port of 127.0.0.1 with the given --db, once it answers.
class ScoresProcess {
 public:
  explicit ScoresProcess(const std::string& db, std::vector<std::string> extra = {})
      : port_(FreePort()), child_(Args(db, port_, std::move(extra))) {
    // Ready when it answers; bounded at 10 s.
    for (int i = 0; i < 500 && Get(port_, "/Scores.php?Game=0522").status != 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int port() const { return port_; }
  ChildProcess& child() { return child_; }
  // Stops it as systemd would, and waits for its end.
  ProcessResult Stop() {
    child_.Signal(SIGTERM);
    return child_.Wait();
  }

 private:
  static std::vector<std::string> Args(const std::string& db, int port,
                                       std::vector<std::string> extra) {
    std::vector<std::string> args = {SLINGWARD_SCORES_PATH, "--port", std::to_string(port), "--db",
                                     db};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  int port_;
  ChildProcess child_;
};
