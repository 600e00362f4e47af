// The score service's answers, apart from HTTP: a request's target in, a status and a body
// out, over any store. The tables answer is kept in memory, so that a request for the tables
// costs neither a database call nor a thread: it is read again after every submission that
// changed a board (before that submission is answered) and at least twice a second, so that
// services sharing one database never answer more than a second apart.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/codec.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/store/store.h"

namespace scores {

struct Reply {
  int status = 200;
  std::string body;
};

// The bodies of the service's 503 answers: too many requests wait, or the store failed.
inline constexpr std::string_view kBusyText = "Score service busy\n";
inline constexpr std::string_view kUnavailableText = "Score storage unavailable\n";

// What a request for the score page needs: an answer at once (the tables, or a refusal), or a
// submission to store first (Service::SubmitAsync, answered once it is committed).
struct Routed {
  Reply reply;                           // the answer when there is no submission
  std::optional<Submission> submission;  // to pass to Service::Submit
};

struct ServiceOptions {
  int game = kGameNumber;
  std::string keyword{kGameKeyword};
  int refresh_ms = 500;  // the tables are read again at least this often; 0: only after changes
  size_t max_pending = 1024;   // submissions waiting for their commit, at most
  bool verified_only = false;  // the tables show only bests proved by a replay
  LogSink log;                 // store errors; none: standard error
};

class Service {
 public:
  explicit Service(Store& store, ServiceOptions options = {});
  ~Service();  // stops the periodic reading of the tables
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Reads a GET of `target` (the request line's raw target). Never blocks on the store.
  Routed Route(std::string_view target);
  // Queues a submission for the committer, which stores every submission waiting in one
  // transaction and then calls each one's `done`, on its own thread, with the answer: the
  // tables that hold it, a 400 for a banned identity, a 503 when the store failed. False (and
  // `done` never called) when max_pending submissions wait already.
  using Answered = std::function<void(Reply)>;
  bool SubmitAsync(Submission submission, Answered done);
  // SubmitAsync, waiting for the answer; a 503 "busy" when too many wait.
  Reply Submit(const Submission& submission);
  // Route, then Submit when there is something to store: the whole answer, on this thread.
  Reply Handle(std::string_view target);

  // The tables answer as it stands: 200 and the text, or 503 while the store cannot be read.
  Reply Tables() const;
  // Reads the tables from the store now; false (and counted as a store error) when it fails.
  bool Refresh();
  // The store's own round trip (blocks). One at a time: callers that come while one runs
  // wait for it and take its result, so a flood of health checks costs the database one
  // connection and one round trip at a time.
  bool Healthy();

  Metrics& metrics() { return metrics_; }
  // The text of GET /metrics.
  std::string MetricsText() const;

 private:
  // What a request for the tables is answered with; replaced whole at every reading.
  struct Answer {
    bool ok = false;                 // the last reading worked
    std::vector<BoardTable> tables;  // the last tables read (also after a failed reading)
    std::string body;                // FormatTables(tables)
  };

  // Brings the answer up to change number `change` (or later), unless another reading that
  // began after that change has done so already: concurrent submissions share one reading.
  void RefreshThrough(uint64_t change);
  bool ReadLocked();  // with refresh_mutex_ held
  std::shared_ptr<const Answer> Current() const;
  void Log(const std::string& text);
  void Refresher();
  void Committer();

  Store& store_;
  const ServiceOptions options_;
  const Scrambler scrambler_;
  Metrics metrics_;

  mutable std::mutex answer_mutex_;
  std::shared_ptr<const Answer> answer_;

  std::atomic<uint64_t> changes_{0};  // submissions that changed a board, counted after commit
  std::mutex refresh_mutex_;          // one reading at a time
  uint64_t read_through_ = 0;         // every change up to this one is in the answer

  std::mutex health_mutex_;
  std::condition_variable health_done_;
  bool health_checking_ = false;  // a caller is in Store::Healthy
  bool healthy_ = false;          // the last check's result
  uint64_t health_checks_ = 0;    // checks finished

  struct Pending {
    Submission submission;
    Answered done;
  };
  std::mutex queue_mutex_;
  std::condition_variable queued_;
  std::vector<Pending> queue_;       // waiting for the committer, oldest first
  bool committer_stopping_ = false;  // set once the last submissions have been queued

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread refresher_;
  std::thread committer_;  // started last, stopped first
};

}  // namespace scores
