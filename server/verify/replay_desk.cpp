// Uploads, the verification workers and their counters; see replay_desk.h.
#include "server/verify/replay_desk.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "replay/replay.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

// Indexed by Upload value and printed as the outcome labels, so the order must follow the enum;
// the assert below checks only the count.
constexpr const char* kUploadNames[] = {
    "queued",      "duplicate",    "no_score",  "not_replay", "banned",      "queue_full",
    "player_full", "address_full", "too_large", "no_length",  "store_error",
};
static_assert(std::size(kUploadNames) == static_cast<size_t>(Upload::kUploads));

// The name as the tables show it: printable ASCII, at most a name's length, the padding gone.
std::string ShownName(const std::string& name) {
  // Cuts to kNameLength bytes first, then replaces each byte outside 32..126 with '?', whether
  // char is signed or not.
  std::string shown = name.substr(0, kNameLength);
  for (char& c : shown) {
    if (c < 32 || c > 126) c = '?';
  }
  // An empty or all-space name gives npos, and npos + 1 wraps to 0, which empties it; "Ann  "
  // becomes "Ann".
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

}  // namespace

ReplayDesk::ReplayDesk(Store& store, Service& service, VerifyOptions options, LogSink log)
    : store_(store), service_(service), options_(std::move(options)), log_(std::move(log)) {
  // At least one worker even when workers is 0 or negative.
  for (int i = 0; i < std::max(1, options_.workers); ++i) {
    workers_.emplace_back([this] { Work(); });
  }
}

ReplayDesk::~ReplayDesk() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so a worker between its predicate check and its wait cannot miss it.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joining waits for any verifier run in progress, so store_ and service_ must outlive the desk.
  for (std::thread& t : workers_) t.join();
}

Reply ReplayDesk::Take(std::span<const uint8_t> body, const std::string& address) {
  // Counts the outcome, then hands back the reply.
  const auto refuse = [this](Upload why, Reply reply) {
    Refused(why);
    return reply;
  };
  replay::Summary summary;
  std::string reason;
  // Checked before the store is touched: a body that is no replay costs no queue write and no
  // verifier run.
  if (!replay::Inspect(body, &summary, &reason)) {
    return refuse(Upload::kNotReplay, {400, "Bad replay: " + EscapeText(reason) + "\n"});
  }
  if (!IsIdentity(summary.identity) || summary.board < 1 || summary.board > kBoards) {
    return refuse(Upload::kNotReplay, {400, "Bad replay: no player's identity and board\n"});
  }
  // As with the scores sent by GET, a board at 0 is not played: there is no best to prove.
  if (summary.score <= 0)
    return refuse(Upload::kNoScore, {202, "Replay of no score: nothing to verify\n"});
  QueuedReplay replay;
  replay.player = summary.identity;
  replay.board = summary.board;
  replay.score = summary.score;
  replay.address = address;
  replay.bytes.assign(body.begin(), body.end());
  QueueResult result;
  try {
    result = store_.QueueReplay(replay, options_.caps);
  } catch (const StoreError& e) {
    service_.metrics().StoreError();
    Log(e.what());
    return refuse(Upload::kStoreError, {503, std::string(kUnavailableText)});
  }
  switch (result) {
    case QueueResult::kQueued:
      break;
    case QueueResult::kDuplicate:
      return refuse(Upload::kDuplicate, {202, "Replay already queued or verified\n"});
    case QueueResult::kBanned:
      return refuse(Upload::kBanned, {400, "Bad request: banned\n"});
    case QueueResult::kFull:
      return refuse(Upload::kQueueFull, {503, "Verification queue full\n"});
    case QueueResult::kPlayerFull:
      return refuse(Upload::kPlayerFull, {429, "Too many replays of this player waiting\n"});
    case QueueResult::kAddressFull:
      return refuse(Upload::kAddressFull, {429, "Too many replays from this address waiting\n"});
  }
  // Accepted uploads are counted through the same counter as refusals.
  Refused(Upload::kQueued);
  {
    std::lock_guard lock(mutex_);
    // The count makes a waiting worker's predicate true, so one worker wakes at once instead of
    // after poll_ms.
    ++queued_;
  }
  wake_.notify_one();
  return {202, "Replay queued\n"};
}

void ReplayDesk::Work() {
  std::unique_lock lock(mutex_);
  // Set an hour back so the first missing-verifier message is logged at once, then at most once a
  // minute per worker.
  Clock::time_point missing_logged = Clock::now() - std::chrono::hours(1);
  while (!stopping_) {
    // Uses one wake-up credit per pass; each pass still looks at the shared queue, since other
    // services fill it too.
    if (queued_ > 0) --queued_;
    // Unlocked while verifying so Take and the other workers are not held up by a run.
    lock.unlock();
    bool took = false, proved = false;
    // Checked on every pass, so a verifier installed later is used without a restart.
    if (access(options_.verifier.c_str(), X_OK) == 0) {
      took = VerifyOne(&proved);
    } else if (Clock::now() - missing_logged > std::chrono::minutes(1)) {
      // Without a verifier to run, the replays wait for a service that has one (or for this
      // one's to be installed) rather than fail.
      const int error = errno;
      missing_logged = Clock::now();
      Log("cannot run the verifier " + options_.verifier + ": " + std::strerror(error) +
          "; uploaded replays wait");
    }
    // After the commit: the answer's tables hold the new verified best.
    if (proved) service_.Refresh();
    lock.lock();
    // After a taken replay it looks again at once; when none was taken or the store failed, it
    // waits poll_ms or until woken.
    if (took) continue;  // there may be more
    wake_.wait_for(lock, std::chrono::milliseconds(options_.poll_ms),
                   [this] { return stopping_ || queued_ > 0; });
  }
}

bool ReplayDesk::VerifyOne(bool* proved) {
  try {
    // `proved` is set inside the callback, so it is true only when the verifier proved a best.
    return store_.VerifyNext([&](const QueuedReplay& replay) {
      std::optional<ProvedBest> best = Verify(replay);
      *proved = best.has_value();
      return best;
    });
  } catch (const StoreError& e) {
    service_.metrics().StoreError();
    Log(e.what());
    return false;
  }
}

std::optional<ProvedBest> ReplayDesk::Verify(const QueuedReplay& replay) {
  replay::Summary summary;
  std::string reason;
  Verdict verdict;
  // The bytes come back from the store, so they are inspected again to get the claims Judge checks
  // against.
  if (!replay::Inspect(replay.bytes, &summary, &reason)) {
    // It was inspected when it came: a queue row changed under the service.
    verdict = {Failure::kGarbage, "no longer a replay: " + reason};
  } else {
    std::vector<std::string> args;
    if (!options_.data.empty()) args = {"--data", options_.data};
    const Clock::time_point start = Clock::now();
    const ChildOutcome run = RunSandboxed(options_.verifier, args, replay.bytes, options_.limits);
    // Wall time including the sandbox's start-up, summed atomically across workers.
    verifier_micros_.fetch_add(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()));
    verdict = Judge(run, {summary.identity, summary.board, summary.score, summary.kills});
    // A replay is bound to the identity it was queued with.
    if (verdict.verified() &&
        (summary.identity != replay.player || summary.board != replay.board)) {
      verdict = {Failure::kMismatch, "queued for another player or board"};
    }
  }
  // Counted by the verdict's Failure value, including the entry for a verified replay.
  verifications_[static_cast<size_t>(verdict.failure)].fetch_add(1);
  Log("replay of " + replay.player + " on board " + std::to_string(replay.board) + " for " +
      std::to_string(replay.score) + " from " + replay.address + ": " +
      (verdict.verified()
           ? "verified"
           : std::string("failed (") + FailureName(verdict.failure) + "): " + verdict.detail));
  if (!verdict.verified()) return std::nullopt;
  // The best proved is the replay's own score and kills, under its cleaned name.
  return ProvedBest{ShownName(summary.name), summary.score, summary.kills};
}

std::string ReplayDesk::MetricsText() const {
  std::string out =
      "# HELP slingward_scores_replay_uploads_total Replays uploaded, by what became of them.\n"
      "# TYPE slingward_scores_replay_uploads_total counter\n";
  // snprintf truncates any line longer than 255 characters.
  char line[256];
  for (size_t i = 0; i < uploads_.size(); ++i) {
    std::snprintf(line, sizeof line, "slingward_scores_replay_uploads_total{outcome=\"%s\"} %llu\n",
                  kUploadNames[i], static_cast<unsigned long long>(uploads_[i].load()));
    out += line;
  }
  out +=
      "# HELP slingward_scores_verifications_total Replays verified, by result: verified, or the "
      "reason it failed.\n"
      "# TYPE slingward_scores_verifications_total counter\n";
  for (size_t i = 0; i < verifications_.size(); ++i) {
    std::snprintf(line, sizeof line, "slingward_scores_verifications_total{result=\"%s\"} %llu\n",
                  FailureName(static_cast<Failure>(i)),
                  static_cast<unsigned long long>(verifications_[i].load()));
    out += line;
  }
  std::snprintf(line, sizeof line,
                "# HELP slingward_scores_verifier_seconds_total Wall time of the verifier's runs.\n"
                "# TYPE slingward_scores_verifier_seconds_total counter\n"
                "slingward_scores_verifier_seconds_total %.6f\n",
                static_cast<double>(verifier_micros_.load()) / 1e6);
  out += line;
  return out;
}

void ReplayDesk::Log(const std::string& text) {
  // The text is escaped; the line goes to the sink when one was given, otherwise to stderr.
  const std::string line = UtcNow() + " slingward-scores: " + EscapeText(text);
  if (log_) {
    log_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace scores
