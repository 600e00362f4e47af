// What the verifier's run of one replay comes to: its one JSON line read strictly, held against
// what the replay claims. Anything but a clean exit with a well-formed line whose result equals
// the claims is a failed verification, with a reason the metrics count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/verify/sandbox.h"

namespace scores {

// Why a verification failed; kVerified when it did not.
enum class Failure {
  kVerified,
  kRejected,     // the verifier ran it and said it does not reach its result
  kMismatch,     // it verified, but to another identity, board, score or kills than claimed
  kGarbage,      // no well-formed line of the verifier's, or an exit status that contradicts it
  kCrashed,      // ended by a signal
  kCpuLimit,     // ended by its CPU limit
  kTimedOut,     // killed at the deadline
  kUnavailable,  // the verifier could not be started
  kFailures,
};

// The name of a failure, as the metrics and the log show it ("rejected", "cpu_limit", ...).
const char* FailureName(Failure failure);

// The fields of the verifier's line.
struct VerifierLine {
  bool ok = false;
  int64_t board = 0, score = 0, kills = 0, updates = 0;
  std::string identity, reason;
};

// Reads one line {"file":…,"ok":…,"board":…,"score":…,"kills":…,"identity":…,"updates":…,
// "reason":…}: every key once, no other key, nothing after the line but its newline.
std::optional<VerifierLine> ReadVerifierLine(std::string_view text);

// What a replay claims, as the service compares it.
struct Claim {
  std::string identity;
  int64_t board = 0, score = 0, kills = 0;
};

struct Verdict {
  Failure failure = Failure::kGarbage;
  std::string detail;  // for the log: the verifier's reason, or what differed
  bool verified() const { return failure == Failure::kVerified; }
};

Verdict Judge(const ChildOutcome& run, const Claim& claim);

}  // namespace scores
