// The service's counters and their Prometheus text; see metrics.h.
#include "server/metrics.h"

#include <algorithm>
#include <cstdio>

namespace scores {

// A status missing from kStatuses makes find return end(), so the index equals kStatuses.size(),
// the last slot of by_status_; for example, 418 gives slot 12.
size_t Metrics::StatusSlot(int status) {
  const auto* at = std::find(kStatuses.begin(), kStatuses.end(), status);
  return static_cast<size_t>(at - kStatuses.begin());  // kStatuses.size(): other
}

void Metrics::Answered(int status, double seconds) {
  by_status_[StatusSlot(status)].fetch_add(1, std::memory_order_relaxed);
  // lower_bound picks the first bound not below seconds, so each bound is inclusive: 0.003 lands
  // in slot 3 (bound 0.005), and anything above 2.5 lands in slot 12, the implied +Inf bucket. A
  // negative duration falls in slot 0.
  const auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  buckets_[static_cast<size_t>(bucket - kBuckets.begin())].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept as whole microseconds, truncated, with negative durations counted as zero;
  // Text divides it by 1e6.
  latency_micros_.fetch_add(static_cast<uint64_t>(std::max(0.0, seconds) * 1e6),
                            std::memory_order_relaxed);
}

uint64_t Metrics::answered(int status) const {
  return by_status_[StatusSlot(status)].load(std::memory_order_relaxed);
}

std::string Metrics::Text(const std::vector<BoardTable>& tables) const {
  std::string out;
  char line[512];  // room for the longest HELP line with its value
  // Each piece is formatted into the shared buffer and then appended, so text longer than 511
  // characters would be cut short by snprintf.
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };

  out +=
      "# HELP slingward_scores_requests_total Requests answered, by HTTP status.\n"
      "# TYPE slingward_scores_requests_total counter\n";
  // The loop runs one step past kStatuses so it also writes the extra slot, labelled "other".
  for (size_t i = 0; i <= kStatuses.size(); ++i) {
    const unsigned long long n = by_status_[i].load(std::memory_order_relaxed);
    if (i < kStatuses.size()) {
      add("slingward_scores_requests_total{status=\"%d\"} %llu\n", kStatuses[i], n);
    } else {
      add("slingward_scores_requests_total{status=\"other\"} %llu\n", n);
    }
  }

  out +=
      "# HELP slingward_scores_request_duration_seconds From a request's head read to its "
      "answer sent.\n"
      "# TYPE slingward_scores_request_duration_seconds histogram\n";
  // buckets_ holds plain counts per bucket, and the running sum turns each le line into a
  // cumulative count. After the +Inf slot the sum equals all answered requests, which is why it is
  // reused as _count.
  unsigned long long cumulative = 0;
  for (size_t i = 0; i <= kBuckets.size(); ++i) {
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    if (i < kBuckets.size()) {
      add("slingward_scores_request_duration_seconds_bucket{le=\"%g\"} %llu\n", kBuckets[i],
          cumulative);
    } else {
      add("slingward_scores_request_duration_seconds_bucket{le=\"+Inf\"} %llu\n", cumulative);
    }
  }
  add("slingward_scores_request_duration_seconds_sum %.6f\n",
      static_cast<double>(latency_micros_.load(std::memory_order_relaxed)) / 1e6);
  add("slingward_scores_request_duration_seconds_count %llu\n", cumulative);

  add("# HELP slingward_scores_open_connections Client connections open now.\n"
      "# TYPE slingward_scores_open_connections gauge\n"
      "slingward_scores_open_connections %lld\n",
      static_cast<long long>(open()));

  // The labels are indexed by Refusal, so their order must match the enum: kTooManyConnections is
  // "total" and kTooManyFromAddress is "per_address".
  static constexpr const char* kReasons[kRefusals] = {"total", "per_address"};
  out +=
      "# HELP slingward_scores_refused_connections_total Connections closed at once because "
      "a cap on open connections was reached, by cap.\n"
      "# TYPE slingward_scores_refused_connections_total counter\n";
  for (int r = 0; r < kRefusals; ++r) {
    add("slingward_scores_refused_connections_total{cap=\"%s\"} %llu\n", kReasons[r],
        static_cast<unsigned long long>(refused(static_cast<Refusal>(r))));
  }
  add("# HELP slingward_scores_head_timeouts_total Connections closed because their request's "
      "head did not arrive in time.\n"
      "# TYPE slingward_scores_head_timeouts_total counter\n"
      "slingward_scores_head_timeouts_total %llu\n",
      static_cast<unsigned long long>(head_timeouts_.load(std::memory_order_relaxed)));
  add("# HELP slingward_scores_store_errors_total Store calls that failed.\n"
      "# TYPE slingward_scores_store_errors_total counter\n"
      "slingward_scores_store_errors_total %llu\n",
      static_cast<unsigned long long>(store_errors()));

  out +=
      "# HELP slingward_scores_players Players with a score on each board, as last read.\n"
      "# TYPE slingward_scores_players gauge\n";
  // With no tables read yet, the players metric has only its HELP and TYPE lines.
  for (const BoardTable& t : tables) {
    add("slingward_scores_players{board=\"%d\"} %lld\n", t.board,
        static_cast<long long>(t.players));
  }
  return out;
}

}  // namespace scores
