// The score service's answers and its tables answer kept in memory; see service.h.
#include "server/service.h"

#include <chrono>
#include <cstdio>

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
}

Service::~Service() {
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

Reply Service::Submit(const Submission& submission) {
  SubmitResult result;
  try {
    result = store_.Submit(submission);
  } catch (const StoreError& e) {
    metrics_.StoreError();
    Log(e.what());
    return {503, "Score storage unavailable\n"};
  }
  if (result == SubmitResult::kBanned) return {400, "Bad request: banned\n"};
  if (result == SubmitResult::kChanged) RefreshThrough(++changes_);
  return Tables();
}

Reply Service::Handle(std::string_view target) {
  Routed routed = Route(target);
  return routed.submission ? Submit(*routed.submission) : std::move(routed.reply);
}

Reply Service::Tables() const {
  std::shared_ptr<const Answer> answer;
  {
    std::lock_guard lock(answer_mutex_);
    answer = answer_;
  }
  if (!answer->ok) return {503, "Score storage unavailable\n"};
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
    answer->tables = store_.Tables();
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

std::string Service::MetricsText() const {
  std::shared_ptr<const Answer> answer;
  {
    std::lock_guard lock(answer_mutex_);
    answer = answer_;
  }
  return metrics_.Text(answer->tables);
}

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
