// The service's log: one line per event on standard error, escaped so that no byte a client
// sends can split or forge a line, and written in batches by a thread of its own so that the
// log never slows the answers down.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace scores {

// Where finished lines go (without their line feed). Called from any thread.
using LogSink = std::function<void(std::string_view line)>;

// `text` with every byte outside printable ASCII, the space and the backslash written as
// \xHH (the backslash as \\), so that the result is one field of one line.
std::string EscapeField(std::string_view text);
// The same with spaces kept: free text at the end of a line (a store's error, say).
std::string EscapeText(std::string_view text);

// A request target's path as a log line shows it: %XX sequences decoded, then escaped as
// EscapeField does (so a decoded CR or LF shows as \x0d or \x0a); the query is left out.
std::string PathForLog(std::string_view target);

// The current time in UTC as 2026-12-13T10:11:12.345Z.
std::string UtcNow();

// Lines gathered in memory and written by one thread with one write() per batch, at least
// every `flush_ms`. The memory is bounded: while the output cannot keep up, lines beyond
// `max_bytes` are dropped and counted, and the count is written once there is room again.
class BatchLog {
 public:
  explicit BatchLog(int fd, size_t max_bytes = size_t{1} << 20, int flush_ms = 50);
  ~BatchLog();  // writes what is left
  BatchLog(const BatchLog&) = delete;
  BatchLog& operator=(const BatchLog&) = delete;

  void Line(std::string_view line);
  // Waits until every line given so far has been written (or dropped).
  void Flush();
  LogSink Sink() {
    return [this](std::string_view line) { Line(line); };
  }
  uint64_t dropped() const;

 private:
  void Run();
  void Write(const std::string& bytes);

  const int fd_;
  const size_t max_bytes_;
  const int flush_ms_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::string pending_;            // lines not yet handed to write()
  uint64_t dropped_ = 0;           // lines dropped since the last note of them
  uint64_t dropped_total_ = 0;     // lines dropped since the start
  uint64_t taken_ = 0, done_ = 0;  // batches taken by the writer and written
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace scores
