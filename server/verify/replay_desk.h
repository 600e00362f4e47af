// Replays uploaded to the service and their verification. An upload is inspected at once (a
// body that is no replay is refused with the reason, and costs no verifier run), then queued in
// the store, which every service on the database shares; K threads of each service take
// replays from that queue one at a time and run the verifier on each in its sandbox. A replay
// whose re-run reaches exactly the identity, board, score and kills it claims proves that best;
// anything else (a rejection, another result, a crash, a limit, garbage) is a failed
// verification, counted by its reason and logged, and changes nothing.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "server/log.h"
#include "server/service.h"
#include "server/store/store.h"
#include "server/verify/sandbox.h"
#include "server/verify/verdict.h"

namespace scores {

// Where the package installs the verifier; it finds the game's data beside itself.
inline constexpr const char* kDefaultVerifier = "/usr/lib/games/slingward/slingward-verify";

struct VerifyOptions {
  std::string verifier = kDefaultVerifier;
  std::string data;      // given to the verifier as --data; empty: its own default
  SandboxLimits limits;  // each run's
  int workers = 2;       // verifier runs at once, at most (per service)
  QueueCaps caps;
  int poll_ms = 1000;  // an idle worker looks at the shared queue this often
};

// Why an upload was not queued; what the metrics count.
enum class Upload {
  kQueued,
  kDuplicate,
  kNoScore,  // a game of no score: nothing to prove
  kNotReplay,
  kBanned,
  kQueueFull,
  kPlayerFull,
  kAddressFull,
  kTooLarge,
  kNoLength,
  kStoreError,
  kUploads,
};

class ReplayDesk {
 public:
  // Starts the workers. `service` has its tables read again after each proved best.
  ReplayDesk(Store& store, Service& service, VerifyOptions options, LogSink log);
  ~ReplayDesk();  // stops the workers once their runs in progress are done
  ReplayDesk(const ReplayDesk&) = delete;
  ReplayDesk& operator=(const ReplayDesk&) = delete;

  // The answer to an upload of `body` from `address`: 202 queued (or dropped as a duplicate),
  // 400 with the reason when it is no replay or its identity is banned, 429 when the identity
  // or the address has as many waiting as it may, 503 when the queue is full or the store
  // failed. Blocks on the store.
  Reply Take(std::span<const uint8_t> body, const std::string& address);
  // An upload the front refused before its body was read.
  void Refused(Upload why) { uploads_[static_cast<size_t>(why)].fetch_add(1); }

  uint64_t uploads(Upload why) const { return uploads_[static_cast<size_t>(why)].load(); }
  uint64_t verifications(Failure result) const {
    return verifications_[static_cast<size_t>(result)].load();
  }
  // Its lines for GET /metrics.
  std::string MetricsText() const;

 private:
  void Work();
  // Takes one replay from the queue and verifies it; false when none waited (or the store
  // failed). `proved`: it proved a best.
  bool VerifyOne(bool* proved);
  // One replay through the verifier: the best it proves, or nothing.
  std::optional<ProvedBest> Verify(const QueuedReplay& replay);
  void Log(const std::string& text);

  Store& store_;
  Service& service_;
  const VerifyOptions options_;
  const LogSink log_;
  std::array<std::atomic<uint64_t>, static_cast<size_t>(Upload::kUploads)> uploads_{};
  std::array<std::atomic<uint64_t>, static_cast<size_t>(Failure::kFailures)> verifications_{};
  std::atomic<uint64_t> verifier_micros_{0};  // wall time of the runs

  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t queued_ = 0;  // uploads queued here, so that a worker looks at once
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace scores
