// The score service's answers and its tables answer kept in memory; see service.h.
#include "server/service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

namespace scores {

Service::Service(Store& store, ServiceOptions options)
    : store_(store),
      options_(std::move(options)),
      scrambler_(options_.keyword, options_.game),
      answer_(std::make_shared<Answer>()) {
  {
    std::lock_guard lock(refresh_mutex_);
    ReadLocked();  // a store that fails now is read again by the refresher
  }
  if (options_.refresh_ms > 0) refresher_ = std::thread([this] { Refresher(); });
  committer_ = std::thread([this] { Committer(); });
}

Service::~Service() {
  // What was queued is committed and answered first.
  {
    std::lock_guard lock(queue_mutex_);
    committer_stopping_ = true;
  }
  queued_.notify_one();
  committer_.join();
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (refresher_.joinable()) refresher_.join();
}

Routed Service::Route(std::string_view target) {
  Request request = ReadRequest(target, scrambler_, options_.game, LatestIdentityDate());
  Routed routed;
  if (!request.ok()) {
    routed.reply = {400, "Bad request: " + request.error + "\n"};
  } else if (request.submission) {
    routed.submission = std::move(request.submission);
  } else {
    routed.reply = Tables();
  }
  return routed;
}

bool Service::SubmitAsync(Submission submission, Answered done) {
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.size() >= options_.max_pending) return false;
    queue_.push_back({std::move(submission), std::move(done)});
    if (queue_.size() > 1) return true;  // the committer is awake: it will take it
  }
  queued_.notify_one();
  return true;
}

Reply Service::Submit(const Submission& submission) {
  std::promise<Reply> answer;
  if (!SubmitAsync(submission, [&answer](Reply reply) { answer.set_value(std::move(reply)); })) {
    return {503, std::string(kBusyText)};
  }
  return answer.get_future().get();
}

// One thread takes whatever submissions wait, commits them in one transaction, reads the
// tables once when any of them changed a board, and answers them all; the submissions that
// arrive meanwhile make the next group. So a submission costs no thread of its own, and the
// store's commit and the tables' reading are shared by as many as arrive together.
void Service::Committer() {
  std::vector<Pending> group;
  std::vector<Submission> batch;
  for (;;) {
    {
      std::unique_lock lock(queue_mutex_);
      queued_.wait(lock, [this] { return committer_stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and every submission answered
      group.swap(queue_);
    }
    batch.clear();
    for (Pending& p : group) batch.push_back(std::move(p.submission));
    std::vector<SubmitResult> results;
    bool stored = true;
    try {
      results = store_.SubmitAll(batch);
    } catch (const StoreError& e) {
      metrics_.StoreError();
      Log(e.what());
      stored = false;
    }
    if (stored &&
        std::find(results.begin(), results.end(), SubmitResult::kChanged) != results.end()) {
      RefreshThrough(++changes_);
    }
    const Reply tables = stored ? Tables() : Reply{503, std::string(kUnavailableText)};
    for (size_t i = 0; i < group.size(); ++i) {
      const bool banned = stored && results[i] == SubmitResult::kBanned;
      group[i].done(banned ? Reply{400, "Bad request: banned\n"} : tables);
    }
    group.clear();
  }
}

Reply Service::Handle(std::string_view target) {
  Routed routed = Route(target);
  return routed.submission ? Submit(*routed.submission) : std::move(routed.reply);
}

std::shared_ptr<const Service::Answer> Service::Current() const {
  std::lock_guard lock(answer_mutex_);
  return answer_;
}

Reply Service::Tables() const {
  const std::shared_ptr<const Answer> answer = Current();
  if (!answer->ok) return {503, std::string(kUnavailableText)};
  return {200, answer->body};
}

bool Service::Refresh() {
  std::lock_guard lock(refresh_mutex_);
  return ReadLocked();
}

void Service::RefreshThrough(uint64_t change) {
  std::lock_guard lock(refresh_mutex_);
  if (read_through_ >= change) return;  // a reading that began after this change has ended
  ReadLocked();
}

bool Service::ReadLocked() {
  // Every change counted so far was committed before it was counted, so the reading below
  // holds it.
  const uint64_t through = changes_.load();
  auto answer = std::make_shared<Answer>();
  try {
    answer->tables = options_.verified_only ? store_.VerifiedTables() : store_.Tables();
    answer->body = FormatTables(answer->tables);
    answer->ok = true;
  } catch (const StoreError& e) {
    metrics_.StoreError();
    Log(e.what());
    std::lock_guard lock(answer_mutex_);
    answer->tables = answer_->tables;  // the players per board stay as last read
  }
  {
    std::lock_guard lock(answer_mutex_);
    answer_ = answer;
  }
  // After a failed reading a submission is answered with a 503, so the changes are done
  // with either way.
  read_through_ = through;
  return answer->ok;
}

bool Service::Healthy() {
  std::unique_lock lock(health_mutex_);
  if (health_checking_) {
    const uint64_t running = health_checks_;
    health_done_.wait(lock, [&] { return health_checks_ != running; });
    return healthy_;
  }
  health_checking_ = true;
  lock.unlock();
  const bool healthy = store_.Healthy();
  lock.lock();
  health_checking_ = false;
  healthy_ = healthy;
  ++health_checks_;
  health_done_.notify_all();
  return healthy;
}

std::string Service::MetricsText() const { return metrics_.Text(Current()->tables); }

void Service::Log(const std::string& text) {
  const std::string line = UtcNow() + " slingward-scores: " + EscapeText(text);
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void Service::Refresher() {
  std::unique_lock lock(stop_mutex_);
  while (!stop_.wait_for(lock, std::chrono::milliseconds(options_.refresh_ms),
                         [this] { return stopping_; })) {
    lock.unlock();
    Refresh();
    lock.lock();
  }
}

}  // namespace scores
