// The score service's HTTP front on Asio, with Beast's parser reading each request's head;
// see http_front.h.
//
// [SECTION] Answers: status lines and the bytes of a whole answer
// [SECTION] WorkerPool: the bounded pool that runs health checks
// [SECTION] Caps: open connections in total and per client address; uploads read at once
// [SECTION] RefusalLog: refused connections counted per address, one log line a second
// [SECTION] Connection: one client's request, from its accept to its close
// [SECTION] HttpServer::Impl: the listening sockets, the I/O threads and the stop

// Asio's coroutine header uses std::exchange without including <utility> (Boost 1.74, g++ 12).
#include <utility>
// clang-format off: the line above must come first
#include "server/http/http_front.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "replay/replay.h"
#include "server/verify/replay_desk.h"

namespace scores {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

namespace {

// =============================================================================================
// [SECTION] Answers
// =============================================================================================

constexpr std::string_view kTextType = "text/plain; charset=us-ascii";
constexpr std::string_view kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

constexpr int kLingerMs = 1000;                // reading what a refused client still sends
constexpr size_t kLingerBytes = 64 * 1024;     // at most, before the connection is dropped
constexpr size_t kBufferSlack = 1024;          // beyond the head cap, so that the cap decides
constexpr int kListenBacklog = 1024;           // connections the kernel holds before an accept
constexpr int kAcceptRetryMs = 100;            // after the process ran out of descriptors
constexpr size_t kMaxRefusalAddresses = 4096;  // addresses whose refusals are counted apart

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

size_t IoThreads(int asked) {
  const int n = asked > 0 ? asked : static_cast<int>(std::thread::hardware_concurrency());
  return static_cast<size_t>(std::clamp(n, 1, 64));
}

// A whole answer as it goes on the wire.
// A 405 names the one method its path takes.
std::string AnswerBytes(int status, std::string_view body, std::string_view type,
                        std::string_view headers = {}, std::string_view allow = "GET") {
  std::string out;
  out.reserve(160 + body.size());
  out += "HTTP/1.0 ";
  out += std::to_string(status);
  out += ' ';
  out += Reason(status);
  out += "\r\nContent-Type: ";
  out += type;
  out += "\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nConnection: close\r\n";
  if (status == 405) {
    out += "Allow: ";
    out += allow;
    out += "\r\n";
  }
  out += headers;
  out += "\r\n";
  out += body;
  return out;
}

// Says `bytes` if the socket takes them at once, then closes it with a reset rather than the
// orderly close: a refused or timed-out client leaves no connection waiting out its TIME_WAIT
// on this side (a flood of them would fill the kernel's tables), and the reset frees the
// client at once too.
void RefuseAndReset(tcp::socket& socket, const std::string& bytes) {
  ErrorCode ignored;
  socket.non_blocking(true, ignored);
  socket.send(asio::buffer(bytes), 0, ignored);
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

// =============================================================================================
// [SECTION] WorkerPool
// =============================================================================================

class WorkerPool {
 public:
  WorkerPool(int threads, size_t limit) : limit_(limit) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False, and nothing queued, when `limit` jobs are waiting already.
  bool TryPost(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (jobs_.size() >= limit_) return false;
      jobs_.push_back(std::move(job));
    }
    work_.notify_one();
    return true;
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to do
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const size_t limit_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// =============================================================================================
// [SECTION] Caps
// =============================================================================================

class Caps {
 public:
  Caps(int total, int per_address) : max_total_(total), max_per_address_(per_address) {}

  // Counts a new connection from `address`, or says which cap refuses it.
  std::optional<Metrics::Refusal> Open(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (total_ >= max_total_) return Metrics::kTooManyConnections;
    int& mine = per_address_[address];
    if (mine >= max_per_address_) return Metrics::kTooManyFromAddress;
    ++mine;
    ++total_;
    return std::nullopt;
  }
  void Close(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
    if (--total_ == 0) none_open_.notify_all();
  }
  // Blocks until no connection is open.
  void WaitUntilNoneOpen() {
    std::unique_lock lock(mutex_);
    none_open_.wait(lock, [this] { return total_ == 0; });
  }
  int max_total() const { return max_total_; }
  int max_per_address() const { return max_per_address_; }

 private:
  const int max_total_, max_per_address_;
  std::mutex mutex_;
  std::condition_variable none_open_;
  int total_ = 0;
  std::unordered_map<std::string, int> per_address_;
};

// Upload bodies being read or handled, in total and per client address: each holds up to
// 256 KiB, so their number bounds the memory a flood of slow uploads can take.
class UploadSlots {
 public:
  UploadSlots(int total, int per_address) : max_total_(total), max_per_address_(per_address) {}
  bool Take(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (total_ >= max_total_) return false;
    int& mine = per_address_[address];
    if (mine >= max_per_address_) {
      if (mine == 0) per_address_.erase(address);
      return false;
    }
    ++mine;
    ++total_;
    return true;
  }
  void Give(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
    --total_;
  }

 private:
  const int max_total_, max_per_address_;
  std::mutex mutex_;
  int total_ = 0;
  std::unordered_map<std::string, int> per_address_;
};

// =============================================================================================
// [SECTION] RefusalLog
// =============================================================================================

// A flood of refused connections makes one line per address per second, with their number,
// rather than one line each. Used by every accepting thread.
class RefusalLog {
 public:
  RefusalLog(const LogSink& log, const Caps& caps) : log_(log), caps_(caps) {}

  void Note(const std::string& address, Metrics::Refusal why) {
    if (!log_) return;
    std::lock_guard lock(mutex_);
    auto it = counts_.find(address);
    if (it == counts_.end() && counts_.size() < kMaxRefusalAddresses) {
      it = counts_.emplace(address, Count{}).first;
    }
    const bool apart = it != counts_.end();
    Count& c = apart ? it->second : others_;
    ++c.n[why];
    const Clock::time_point now = Clock::now();
    if (now - c.logged >= std::chrono::seconds(1)) Emit(apart ? address : kOthers, c, now);
  }
  // Writes the counts not yet written, and forgets the addresses quiet for a while.
  void Sweep(bool all) {
    if (!log_) return;
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto it = counts_.begin(); it != counts_.end();) {
      if (all || now - it->second.logged >= std::chrono::seconds(1))
        Emit(it->first, it->second, now);
      if (now - it->second.logged > std::chrono::seconds(10) || all) {
        it = counts_.erase(it);
      } else {
        ++it;
      }
    }
    Emit(kOthers, others_, now);
  }

 private:
  struct Count {
    uint64_t n[Metrics::kRefusals] = {};
    Clock::time_point logged{};
  };

  void Emit(const std::string& address, Count& c, Clock::time_point now) {
    for (int why = 0; why < Metrics::kRefusals; ++why) {
      if (c.n[why] == 0) continue;
      const std::string cap = why == Metrics::kTooManyConnections
                                  ? std::to_string(caps_.max_total()) + " open connections"
                                  : std::to_string(caps_.max_per_address()) + " per address";
      log_(UtcNow() + " " + EscapeField(address) + " refused " + std::to_string(c.n[why]) +
           (c.n[why] == 1 ? " connection" : " connections") + ": over the cap of " + cap);
      c.n[why] = 0;
      c.logged = now;
    }
  }

  static inline const std::string kOthers = "-";  // the addresses not counted apart

  const LogSink& log_;
  const Caps& caps_;
  std::mutex mutex_;
  std::unordered_map<std::string, Count> counts_;
  Count others_;  // addresses beyond kMaxRefusalAddresses, together
};

}  // namespace

// =============================================================================================
// [SECTION] HttpServer::Impl (its state; its code follows the connection's)
// =============================================================================================

class HttpServer::Impl {
 public:
  Impl(Service& service, ServerOptions options, LogSink log);

  bool Bind(std::string* error, int* port);
  void Run();
  void Stop();

  Service& service;
  const ServerOptions options;
  const LogSink log;
  Metrics& metrics;
  Caps caps;
  UploadSlots uploads;

 private:
  // An I/O thread's own listening socket: each thread accepts its own connections (the
  // kernel spreads them over the sockets), so no connection is handed between threads.
  struct Listener {
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> retry;  // after the process ran out of descriptors
    Clock::time_point error_logged{};
  };

  bool Listen(const tcp::endpoint& endpoint, bool shared, std::string* error);
  void Accept(size_t i);
  void OnAccept(size_t i, const ErrorCode& ec, tcp::socket socket);
  void Sweep();

  // Declared before the pool: a worker's last job may still post to an I/O thread's queue.
  std::vector<std::unique_ptr<asio::io_context>> ios_;  // one per I/O thread
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;

 public:
  WorkerPool pool;

 private:
  std::vector<Listener> listeners_;          // [i] is run by ios_[i]'s thread
  std::optional<asio::steady_timer> sweep_;  // on ios_[0]
  std::atomic<bool> stopping_{false};        // no timer that fired may set itself again
  RefusalLog refusals_;
  std::once_flag stop_once_;
};

namespace {

// =============================================================================================
// [SECTION] Connection
// =============================================================================================

// Everything a connection does runs on the I/O thread that accepted it (its io_context has
// one), except the job a worker runs for it, which touches only the service and then posts its
// answer back.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket, std::string address)
      : server_(server),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(server.options.max_head_bytes),  // a longer head cannot be read whole
        address_(std::move(address)) {
    parser_.header_limit(static_cast<std::uint32_t>(server.options.max_head_bytes));
    server_.metrics.Opened();
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start() {
    Arm(server_.options.head_timeout_ms);
    http::async_read_header(socket_, buffer_, parser_,
                            [self = shared_from_this()](const ErrorCode& ec, size_t bytes) {
                              self->OnHead(ec, bytes);
                            });
  }

 private:
  enum class Phase { kHead, kBody, kWaiting, kWrite, kLinger, kClosed };

  void Arm(int ms) {
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = shared_from_this()](const ErrorCode& ec) { self->OnDeadline(ec); });
  }

  void OnDeadline(const ErrorCode& ec) {
    // A wait that was cancelled, or replaced by a later one, is not this phase's deadline.
    if (ec == asio::error::operation_aborted || timer_.expiry() > Clock::now()) return;
    if (phase_ == Phase::kHead || phase_ == Phase::kBody) {
      timed_out_ = true;
      socket_.cancel();  // OnHead or OnBody answers
    } else if (phase_ == Phase::kWrite || phase_ == Phase::kLinger) {
      Close();
    }
  }

  // `bytes`: the head's size, once it is read.
  void OnHead(ErrorCode ec, size_t bytes) {
    head_at_ = Clock::now();
    if (timed_out_) {
      server_.metrics.HeadTimeout();
      // Said without waiting: a client that has sent nothing may never read it either.
      Log(408);
      Close(AnswerBytes(408, "Request timeout\n", kTextType));
      return;
    }
    // The parser checks its limit only while a head is incomplete, and the buffer is only as
    // large as the cap; this is the cap itself.
    if (!ec && bytes > server_.options.max_head_bytes) ec = http::error::header_limit;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      // A request line that alone does not fit is a request too long, as a long query is.
      const bool line_ended = !parser_.get().target().empty();
      linger_ = true;
      return line_ended ? Answer(431, "Request header fields too large\n")
                        : Answer(400, "Bad request: request too long\n");
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof) {
      if (buffer_.size() == 0) return Close();  // connected and left without a word
      return Answer(400, "Bad request\n");      // a head cut short: the client may still read
    }
    if (ec == http::error::partial_message) return Answer(400, "Bad request\n");
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      linger_ = true;  // anything else the parser refuses: the client may be sending more
      return Answer(400, "Bad request\n");
    }
    if (ec) return Close();  // reset, or the service is stopping

    timer_.cancel();
    const auto& request = parser_.get();
    const std::string_view target(request.target().data(), request.target().size());
    method_ = EscapeField(
        std::string_view(request.method_string().data(), request.method_string().size()));
    path_ = PathForLog(target);
    linger_ = buffer_.size() > 0 || parser_.content_length().value_or(0) > 0 || parser_.chunked();
    if (request.version() != 10 && request.version() != 11) return Answer(400, "Bad request\n");
    const std::string_view path = target.substr(0, target.find('?'));
    if ((path == "/replays" || path == "//replays") && server_.options.replays) {
      if (request.method() != http::verb::post) {
        return Answer(405, "Method not allowed\n", kTextType, {}, "POST");
      }
      return ReadUpload();
    }
    if (request.method() != http::verb::get) return Answer(405, "Method not allowed\n");

    Service& service = server_.service;
    if (path == "/Scores.php" || path == "//Scores.php") {
      Routed routed = service.Route(target);
      if (!routed.submission) return Answer(routed.reply.status, std::move(routed.reply.body));
      return ToCommitter(std::move(*routed.submission));
    }
    if (path == "/healthz") {
      return ToWorker([](Service& s) {
        return s.Healthy() ? Reply{200, "ok\n"} : Reply{503, std::string(kUnavailableText)};
      });
    }
    if (path == "/metrics") {
      std::string text = service.MetricsText();
      if (server_.options.replays) text += server_.options.replays->MetricsText();
      return Answer(200, std::move(text), kMetricsType);
    }
    if (server_.options.ranks) {
      if (auto page = web::Answer(*server_.options.ranks, target, server_.options.web)) {
        return Answer(page->status, std::move(page->body), page->type, page->headers);
      }
    }
    return Answer(404, "Not found\n");
  }

  // An upload's body: its length given (no chunks) and within the cap, read whole within the
  // body deadline while it holds one of the upload slots.
  void ReadUpload() {
    ReplayDesk& desk = *server_.options.replays;
    if (parser_.chunked() || !parser_.content_length()) {
      desk.Refused(Upload::kNoLength);
      linger_ = true;
      return Answer(411, "Length required\n");
    }
    const uint64_t length = *parser_.content_length();
    if (length > replay::kMaxFileBytes) {
      desk.Refused(Upload::kTooLarge);
      linger_ = true;
      return Answer(413, "Replay too large: at most " +
                             std::to_string(replay::kMaxFileBytes / 1024) + " KiB\n");
    }
    if (!server_.uploads.Take(address_)) {
      linger_ = true;
      return Answer(503, "Too many uploads at once\n");
    }
    holds_upload_ = true;
    body_.resize(length);
    const size_t have = std::min<size_t>(length, buffer_.size());
    asio::buffer_copy(asio::buffer(body_.data(), have), buffer_.data());
    buffer_.consume(have);
    phase_ = Phase::kBody;
    Arm(server_.options.body_timeout_ms);
    asio::async_read(
        socket_, asio::buffer(body_.data() + have, body_.size() - have),
        [self = shared_from_this()](const ErrorCode& ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(const ErrorCode& ec) {
    if (timed_out_) {
      Log(408);
      Close(AnswerBytes(408, "Request timeout\n", kTextType));
      return;
    }
    if (ec) return Close();  // gone before its body was whole, or the service is stopping
    timer_.cancel();
    linger_ = buffer_.size() > 0;  // more than the body it announced
    ReplayDesk* desk = server_.options.replays;
    ToWorker([desk, body = std::move(body_), address = address_](Service&) {
      return desk->Take(body, address);
    });
  }

  // Hands the submission to the service's committer and answers once it is stored, or answers
  // 503 at once when as many wait as may.
  void ToCommitter(Submission submission) {
    phase_ = Phase::kWaiting;
    auto self = shared_from_this();
    const bool queued = server_.service.SubmitAsync(std::move(submission), [self](Reply reply) {
      AnswerFromElsewhere(self, std::move(reply));
    });
    if (!queued) Answer(503, std::string(kBusyText));
  }

  // Runs `job` on a worker and answers with what it returns, or answers 503 at once when
  // the workers have as much waiting as they may.
  void ToWorker(std::function<Reply(Service&)> job) {
    phase_ = Phase::kWaiting;
    auto self = shared_from_this();
    const bool queued = server_.pool.TryPost(
        [self, job = std::move(job)] { AnswerFromElsewhere(self, job(self->server_.service)); });
    if (!queued) Answer(503, std::string(kBusyText));
  }

  // Answers from another thread (the committer's, a worker's): the answer is written on the
  // connection's own I/O thread.
  static void AnswerFromElsewhere(const std::shared_ptr<Connection>& self, Reply reply) {
    asio::post(self->socket_.get_executor(), [self, reply = std::move(reply)]() mutable {
      self->Answer(reply.status, std::move(reply.body));
    });
  }

  void Answer(int status, std::string body, std::string_view type = kTextType,
              std::string_view headers = {}, std::string_view allow = "GET") {
    status_ = status;
    out_ = AnswerBytes(status, body, type, headers, allow);
    phase_ = Phase::kWrite;
    Arm(server_.options.write_timeout_ms);
    asio::async_write(
        socket_, asio::buffer(out_),
        [self = shared_from_this()](const ErrorCode& ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(const ErrorCode& ec) {
    const double seconds = std::chrono::duration<double>(Clock::now() - head_at_).count();
    server_.metrics.Answered(status_, seconds);
    Log(status_);
    ErrorCode ignored;
    if (ec || phase_ != Phase::kWrite) return Close();
    if (linger_ || socket_.available(ignored) > 0) return Linger();
    Close();
  }

  // Closing a socket with unread input makes the kernel reset the connection, which may
  // discard the answer before the client reads it; so the sending side is shut and what the
  // client still sends is read and dropped, within a bound, before the close.
  void Linger() {
    ErrorCode ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    phase_ = Phase::kLinger;
    Arm(kLingerMs);
    Drain();
  }
  void Drain() {
    buffer_.consume(buffer_.size());
    socket_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](const ErrorCode& ec, size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kLingerBytes) return self->Close();
                              self->Drain();
                            });
  }

  // The connection stops counting as open before its socket closes: its client, told of the
  // close, may open the next one at once.
  // With `refusal`: said, then the connection reset (see RefuseAndReset).
  void Close(const std::string& refusal = {}) {
    if (phase_ == Phase::kClosed) return;
    phase_ = Phase::kClosed;
    server_.metrics.Closed();
    server_.caps.Close(address_);
    if (holds_upload_) server_.uploads.Give(address_);
    timer_.cancel();
    if (!refusal.empty()) return RefuseAndReset(socket_, refusal);
    ErrorCode ignored;
    socket_.close(ignored);
  }

  void Log(int status) {
    if (!server_.log) return;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.2fms",
                  std::chrono::duration<double, std::milli>(Clock::now() - head_at_).count());
    if (status == 408) {
      // The time the client was given, from its connection's accept.
      std::snprintf(ms, sizeof ms, "%.2fms",
                    std::chrono::duration<double, std::milli>(Clock::now() - accepted_).count());
    }
    server_.log(UtcNow() + " " + address_ + " " + std::to_string(status) + " " + ms + " " +
                (method_.empty() ? "-" : method_) + " " + (path_.empty() ? "-" : path_));
  }

  HttpServer::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  const std::string address_;
  const Clock::time_point accepted_ = Clock::now();
  Clock::time_point head_at_ = accepted_;
  Phase phase_ = Phase::kHead;
  bool timed_out_ = false;
  bool linger_ = false;
  bool holds_upload_ = false;  // one of the upload slots, given back at the close
  std::vector<uint8_t> body_;  // an upload's, while it is read
  size_t drained_ = 0;
  int status_ = 0;
  std::string method_, path_;  // escaped, for the log
  std::string out_;            // the answer being written
};

}  // namespace

// =============================================================================================
// [SECTION] HttpServer::Impl
// =============================================================================================

HttpServer::Impl::Impl(Service& service_in, ServerOptions options_in, LogSink log_in)
    : service(service_in),
      options(std::move(options_in)),
      log(std::move(log_in)),
      metrics(service_in.metrics()),
      caps(std::max(1, options.max_connections), std::max(1, options.max_per_address)),
      uploads(std::max(1, options.max_uploads), std::max(1, options.max_uploads_per_address)),
      ios_(IoThreads(options.io_threads)),
      pool(std::max(1, options.threads), std::max<size_t>(1, options.queue)),
      listeners_(ios_.size()),
      refusals_(log, caps) {
  for (auto& io : ios_) {
    io = std::make_unique<asio::io_context>(1);
    guards_.push_back(asio::make_work_guard(*io));
  }
}

bool HttpServer::Impl::Bind(std::string* error, int* port) {
  ErrorCode ec;
  tcp::resolver resolver(*ios_[0]);
  const auto endpoints = resolver.resolve(options.bind, std::to_string(options.port),
                                          tcp::resolver::numeric_service, ec);
  if (!ec && endpoints.empty()) ec = asio::error::host_not_found;
  if (ec) {
    if (error) {
      *error = "cannot listen on " + options.bind + ":" + std::to_string(options.port) + ": " +
               ec.message();
    }
    return false;
  }
  tcp::endpoint endpoint = *endpoints.begin();
  const bool shared = listeners_.size() > 1;
  if (shared) {
    // The listening sockets share their port (SO_REUSEPORT), which another program's socket
    // could share too: the port is first bound alone, so that one in use is refused as it is
    // with a single socket, and a port chosen by the system is a free one.
    tcp::acceptor probe(*ios_[0]);
    if (probe.open(endpoint.protocol(), ec) ||
        probe.set_option(tcp::acceptor::reuse_address(true), ec) || probe.bind(endpoint, ec)) {
      if (error) {
        *error = "cannot listen on " + options.bind + ":" + std::to_string(options.port) + ": " +
                 ec.message();
      }
      return false;
    }
    endpoint.port(probe.local_endpoint().port());
  }
  if (!Listen(endpoint, shared, error)) return false;
  // The port bound, also when the system chose it for a single listening socket.
  ErrorCode ignored;
  *port = listeners_[0].acceptor->local_endpoint(ignored).port();
  return true;
}

bool HttpServer::Impl::Listen(const tcp::endpoint& endpoint, bool shared, std::string* error) {
  ErrorCode ec;
  for (size_t i = 0; i < listeners_.size() && !ec; ++i) {
    tcp::acceptor& acceptor = listeners_[i].acceptor.emplace(*ios_[i]);
    if (!acceptor.open(endpoint.protocol(), ec) &&
        !acceptor.set_option(tcp::acceptor::reuse_address(true), ec) && shared) {
      const int on = 1;
      if (setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
        ec.assign(errno, boost::system::system_category());
      }
    }
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(kListenBacklog, ec);
  }
  if (!ec) return true;
  for (Listener& l : listeners_) l.acceptor.reset();
  if (error) {
    *error = "cannot listen on " + options.bind + ":" + std::to_string(endpoint.port()) + ": " +
             ec.message();
  }
  return false;
}

void HttpServer::Impl::Run() {
  if (!listeners_[0].acceptor) return;
  sweep_.emplace(*ios_[0]);
  for (size_t i = 0; i < listeners_.size(); ++i) {
    listeners_[i].retry.emplace(*ios_[i]);
    Accept(i);
  }
  Sweep();
  std::vector<std::thread> threads;
  for (size_t i = 1; i < ios_.size(); ++i) threads.emplace_back([this, i] { ios_[i]->run(); });
  ios_[0]->run();
  for (std::thread& t : threads) t.join();
}

void HttpServer::Impl::Stop() {
  if (!listeners_[0].acceptor) return;  // never bound, so never run
  std::call_once(stop_once_, [this] {
    // Each thread stops accepting on its own; once all have, no connection is added and the
    // open ones are waited for, each bounded by its deadlines.
    stopping_ = true;
    std::vector<std::promise<void>> closed(listeners_.size());
    for (size_t i = 0; i < listeners_.size(); ++i) {
      asio::post(*ios_[i], [this, i, &closed] {
        ErrorCode ignored;
        Listener& l = listeners_[i];
        if (l.acceptor) l.acceptor->close(ignored);
        if (l.retry) l.retry->cancel();
        if (i == 0) {
          if (sweep_) sweep_->cancel();
          refusals_.Sweep(true);
        }
        closed[i].set_value();
      });
    }
    for (auto& c : closed) c.get_future().wait();
    caps.WaitUntilNoneOpen();
    for (auto& guard : guards_) guard.reset();
  });
}

void HttpServer::Impl::Accept(size_t i) {
  listeners_[i].acceptor->async_accept(
      [this, i](const ErrorCode& ec, tcp::socket socket) { OnAccept(i, ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(size_t i, const ErrorCode& ec, tcp::socket socket) {
  Listener& l = listeners_[i];
  if (!l.acceptor->is_open()) return;  // stopping
  if (ec) {
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
        ec == asio::error::no_memory) {
      // Out of descriptors (or memory): waiting clients stay in the backlog for a moment.
      const Clock::time_point now = Clock::now();
      if (log && now - l.error_logged >= std::chrono::seconds(1)) {
        log(UtcNow() + " slingward-scores: cannot accept connections: " + ec.message());
        l.error_logged = now;
      }
      l.retry->expires_after(std::chrono::milliseconds(kAcceptRetryMs));
      l.retry->async_wait([this, i](const ErrorCode& e) {
        if (!e && !stopping_) Accept(i);
      });
      return;
    }
    return Accept(i);  // a client that left before its accept, say
  }
  ErrorCode peer_ec;
  const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
  if (!peer_ec) {
    std::string address = peer.address().to_string();
    if (const auto refused = caps.Open(address)) {
      metrics.Refused(*refused);
      refusals_.Note(address, *refused);
      RefuseAndReset(socket, AnswerBytes(503, "Too many connections\n", kTextType));
    } else {
      std::make_shared<Connection>(*this, std::move(socket), std::move(address))->Start();
    }
  }
  Accept(i);
}

void HttpServer::Impl::Sweep() {
  sweep_->expires_after(std::chrono::seconds(1));
  sweep_->async_wait([this](const ErrorCode& ec) {
    if (ec || stopping_) return;
    refusals_.Sweep(false);
    Sweep();
  });
}

// =============================================================================================
// HttpServer
// =============================================================================================

HttpServer::HttpServer(Service& service, ServerOptions options, LogSink log)
    : impl_(std::make_unique<Impl>(service, std::move(options), std::move(log))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(std::string* error) { return impl_->Bind(error, &port_); }

void HttpServer::Run() {
  {
    std::lock_guard lock(run_mutex_);
    if (stop_requested_ || entered_) return;
    entered_ = true;
  }
  impl_->Run();
  {
    std::lock_guard lock(run_mutex_);
    finished_ = true;
  }
  run_done_.notify_all();
}

void HttpServer::Stop() {
  {
    std::lock_guard lock(run_mutex_);
    stop_requested_ = true;
    if (!entered_) return;
  }
  impl_->Stop();
  std::unique_lock lock(run_mutex_);
  run_done_.wait(lock, [this] { return finished_; });
}

}  // namespace scores
