// The score service: a request's target in, a status and a body out, over any store; and the
// HTTP server that carries it, with a bounded number of workers and a bounded queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/codec.h"
#include "server/store.h"

namespace httplib {
class Server;
}

namespace scores {

struct Reply {
  int status = 200;
  std::string body;
};

class Service {
 public:
  explicit Service(Store& store, int game = kGameNumber, std::string_view keyword = kGameKeyword);
  // Answers a GET of `target` (the request line's raw target). A good submission is stored
  // and answered with the tables; a request without a score gets the tables; a bad request a
  // 400 and a one-line reason, with nothing stored; a store that fails a 503.
  Reply Handle(std::string_view target) const;

 private:
  Store& store_;
  const int game_;
  const Scrambler scrambler_;
};

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8522;          // 0: any free port (see HttpServer::port)
  int threads = 8;          // workers answering requests
  size_t queue = 256;       // connections accepted and waiting for a worker, at most
  int timeout_seconds = 5;  // to read a request or write an answer
};

// One line per request: time, client address, status, milliseconds, method and path.
using LogSink = std::function<void(const std::string& line)>;

class HttpServer {
 public:
  HttpServer(const Service& service, ServerOptions options, LogSink log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; false (and `error` set) when it cannot.
  bool Bind(std::string* error);
  int port() const { return port_; }
  // Answers requests until Stop; returns once every accepted request has been answered.
  void Run();
  // From any thread, before or while Run runs: stops accepting, and returns once Run has
  // answered the requests it accepted (at once when Run has not begun; it then never does).
  void Stop();

 private:
  const Service& service_;
  const ServerOptions options_;
  LogSink log_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  int listen_fd_ = -1;  // the listening socket, once bound
  std::atomic<bool> entered_{false}, stop_requested_{false}, finished_{false};
};

}  // namespace scores
