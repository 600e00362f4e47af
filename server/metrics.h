// What the service counts while it runs, and its text for GET /metrics in the Prometheus text
// exposition format. Every counter is a relaxed atomic: counting never takes a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "server/codec.h"

namespace scores {

class Metrics {
 public:
  // The statuses the service answers with; any other is counted as "other".
  static constexpr std::array<int, 12> kStatuses = {200, 202, 400, 404, 405, 408,
                                                    411, 413, 429, 431, 500, 503};
  // Upper bounds of the latency buckets, in seconds; the last bucket (+Inf) is implied.
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};
  // Why a connection was closed before its request was read.
  enum Refusal { kTooManyConnections, kTooManyFromAddress, kRefusals };

  // One answered request: its status and the seconds from its head read to its answer sent.
  void Answered(int status, double seconds);
  void Opened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void Closed() { open_.fetch_sub(1, std::memory_order_relaxed); }
  void Refused(Refusal why) { refused_[why].fetch_add(1, std::memory_order_relaxed); }
  void StoreError() { store_errors_.fetch_add(1, std::memory_order_relaxed); }
  void HeadTimeout() { head_timeouts_.fetch_add(1, std::memory_order_relaxed); }

  int64_t open() const { return open_.load(std::memory_order_relaxed); }
  uint64_t answered(int status) const;
  uint64_t refused(Refusal why) const { return refused_[why].load(std::memory_order_relaxed); }
  uint64_t store_errors() const { return store_errors_.load(std::memory_order_relaxed); }

  // The whole text; `tables` gives the players per board (empty while none were read).
  std::string Text(const std::vector<BoardTable>& tables) const;

 private:
  static size_t StatusSlot(int status);

  std::array<std::atomic<uint64_t>, kStatuses.size() + 1> by_status_{};  // the last: other
  std::array<std::atomic<uint64_t>, kBuckets.size() + 1> buckets_{};     // not cumulative
  std::atomic<uint64_t> latency_micros_{0};                              // their sum
  std::atomic<int64_t> open_{0};
  std::array<std::atomic<uint64_t>, kRefusals> refused_{};
  std::atomic<uint64_t> store_errors_{0}, head_timeouts_{0};
};

}  // namespace scores
