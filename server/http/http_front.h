// The score service's HTTP front: every client bounded. A request's head must arrive whole
// within a deadline and within a size cap; open connections are capped in total and per
// client address; a connection waiting for its client holds no thread (the reading and
// writing is asynchronous, on a few I/O threads); submissions wait for the service's
// committer, and health checks, which wait for the database, for a small pool of workers,
// both bounded; replays uploaded with POST /replays are read whole within a deadline, a size
// cap and a cap on bodies read at once, then handed to the replay desk. One request per
// connection:
// every answer is HTTP/1.0 with Content-Length and closes its connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "server/log.h"
#include "server/service.h"
#include "server/web/web.h"

namespace scores {

class ReplayDesk;

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8522;               // 0: any free port (see HttpServer::port)
  int threads = 4;               // workers answering health checks
  size_t queue = 32;             // health checks waiting for a worker, at most; beyond, a 503
  int io_threads = 0;            // threads reading and writing connections; 0: one per core
  int max_connections = 10000;   // open at once, in total
  int max_per_address = 128;     // open at once from one client address
  int head_timeout_ms = 5000;    // for a request's whole head, from its connection's accept
  int write_timeout_ms = 5000;   // for a whole answer
  size_t max_head_bytes = 8192;  // a request's head, every line together
  // The boards' pages and API (server/web), answered from these ranks; none: not served.
  const web::Ranks* ranks = nullptr;
  web::WebOptions web;
  // POST /replays: none, and it is answered 404.
  ReplayDesk* replays = nullptr;
  int body_timeout_ms = 10000;  // for an upload's whole body, from its head's end
  int max_uploads = 64;         // bodies read at once (each up to 256 KiB), in total
  int max_uploads_per_address = 4;
};

class HttpServer {
 public:
  // `log` gets one line per request (time, client address, status, milliseconds, method and
  // path) and per refusal of connections; none: no log.
  HttpServer(Service& service, ServerOptions options, LogSink log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; false (and `error` set) when it cannot.
  bool Bind(std::string* error);
  int port() const { return port_; }
  // Answers requests until Stop; returns once every accepted connection has been answered
  // or has run out of its time.
  void Run();
  // From any thread, before or while Run runs: stops accepting, and returns once Run has
  // answered the requests it accepted (at once when Run has not begun; it then never does).
  void Stop();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::mutex run_mutex_;
  std::condition_variable run_done_;
  bool entered_ = false, stop_requested_ = false, finished_ = false;
};

}  // namespace scores
