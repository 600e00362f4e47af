// The score service's requests and its HTTP server. Every answer closes its connection, as the
// game reads an answer up to the end of the connection (HTTP/1.0).
#include "server/service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace scores {

Service::Service(Store& store, int game, std::string_view keyword)
    : store_(store), game_(game), scrambler_(keyword, game) {}

Reply Service::Handle(std::string_view target) const {
  const Request request = ReadRequest(target, scrambler_, game_, LatestIdentityDate());
  if (!request.ok()) return {400, "Bad request: " + request.error + "\n"};
  try {
    if (request.submission) store_.Submit(*request.submission);
    return {200, FormatTables(store_.Tables())};
  } catch (const StoreError& e) {
    std::fprintf(stderr, "slingward-scores: %s\n", e.what());
    return {503, "Score storage unavailable\n"};
  }
}

namespace {

// The workers, with a queue of accepted connections that holds at most `limit`: when it is
// full the accepting thread waits, and further clients wait in the listen backlog, so a flood
// of connections cannot grow the service's memory. Shutting down answers what is queued.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(int threads, size_t limit) : limit_(limit) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return jobs_.size() < limit_; });
    jobs_.push_back(std::move(fn));
    work_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to answer
        job = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
      }
      job();
    }
  }

  const size_t limit_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

constexpr int kListenBacklog = 1024;  // connections the kernel holds before one is accepted

// When the request being answered on this thread began; set as it is routed.
thread_local std::optional<std::chrono::steady_clock::time_point> t_started;

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
  return text;
}

}  // namespace

HttpServer::HttpServer(const Service& service, ServerOptions options, LogSink log)
    : service_(service),
      options_(std::move(options)),
      log_(std::move(log)),
      server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  const int threads = options_.threads > 0 ? options_.threads : 1;
  const size_t queue = options_.queue > 0 ? options_.queue : 1;
  s.new_task_queue = [threads, queue] { return new BoundedPool(threads, queue); };
  s.set_keep_alive_max_count(1);  // one request per connection: every answer closes it
  s.set_read_timeout(options_.timeout_seconds, 0);
  s.set_write_timeout(options_.timeout_seconds, 0);
  s.set_payload_max_length(kMaxQueryBytes);  // the service reads no bodies
  // The listening socket is kept so that its backlog can be raised once it listens; only
  // SO_REUSEADDR is set, so that a second service on a port in use fails to start.
  s.set_socket_options([this](int fd) {
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listen_fd_ = fd;
  });

  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_started = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.Get(R"(/{1,2}Scores\.php)", [this](const httplib::Request& req, httplib::Response& res) {
    const Reply reply = service_.Handle(req.target);
    res.status = reply.status;
    res.set_content(reply.body, "text/plain; charset=us-ascii");
  });
  // Anything else the server refuses by itself (an unknown path, another method, a target
  // too long to read) gets a short text; a target too long is a bad request like the others.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;  // the service's own answer, with its reason
    const char* text = res.status == 414   ? "Bad request: request too long\n"
                       : res.status == 400 ? "Bad request\n"
                       : res.status == 404 ? "Not found\n"
                                           : "Request refused\n";
    if (res.status == 414) res.status = 400;
    res.set_content(text, "text/plain; charset=us-ascii");
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (!log_) return;
    char ms[32] = "-";
    if (t_started) {
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - *t_started;
      std::snprintf(ms, sizeof ms, "%.2f", took.count());
      t_started.reset();
    }
    const auto shown = [](const std::string& field) { return field.empty() ? "-" : field; };
    log_(UtcNow() + " " + shown(req.remote_addr) + " " + std::to_string(res.status) + " " + ms +
         "ms " + shown(req.method) + " " + shown(req.path));
  });
}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind(std::string* error) {
  errno = 0;
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.bind);
  } else {
    port_ = server_->bind_to_port(options_.bind, options_.port) ? options_.port : -1;
  }
  if (port_ > 0) {
    // The server listens with a backlog of a few connections: a burst of players past it
    // would wait for their connection to be retried, a second or more. Listening again sets
    // a deeper one.
    if (listen_fd_ >= 0) ::listen(listen_fd_, kListenBacklog);
    return true;
  }
  if (error) {
    *error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) + ": " +
             std::strerror(errno);
  }
  return false;
}

void HttpServer::Run() {
  // With Stop's two steps in the opposite order, either Stop sees that Run has begun and
  // waits for it, or Run sees the stop and does not begin.
  entered_ = true;
  if (!stop_requested_) server_->listen_after_bind();
  finished_ = true;
}

void HttpServer::Stop() {
  stop_requested_ = true;
  if (!entered_) return;
  // The server takes a stop only once it is listening, so it is asked until Run returns.
  while (!finished_) {
    server_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace scores
