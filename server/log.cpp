// The service's log; see log.h.
#include "server/log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace scores {

namespace {

// Bytes from '!' to '~' pass unchanged, and the space passes only with keep_spaces. Every other
// byte, including those of 0x80 and above, becomes \xHH in lower-case hex: a tab becomes \x09 and
// 0xC3 becomes \xc3.
std::string Escape(std::string_view text, bool keep_spaces) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Taken unsigned so that bytes above 0x7f compare as 128..255 and index kHex by their high
    // nibble without going negative.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if ((c > ' ' || (c == ' ' && keep_spaces)) && c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string EscapeField(std::string_view text) { return Escape(text, false); }
std::string EscapeText(std::string_view text) { return Escape(text, true); }

std::string PathForLog(std::string_view target) {
  // find gives npos when there is no '?', and substr then keeps the whole target.
  const std::string_view path = target.substr(0, target.find('?'));
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string decoded;
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // A % is decoded only when two hex digits follow it, so "%4" at the end or "%zz" stays as
    // typed. Decoding runs once: "%2541" gives "%41", not "A".
    if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return EscapeField(decoded);
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds come from the same clock reading as the seconds, so the two always agree: a
  // count ending in ...123 ms gives .123.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // The date and time of day change once a second: each thread keeps the last it wrote.
  thread_local time_t last = -1;
  thread_local char prefix[64];
  if (seconds != last) {
    tm utc{};
    gmtime_r(&seconds, &utc);
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    last = seconds;
  }
  char text[80];
  std::snprintf(text, sizeof text, "%s.%03dZ", prefix, ms);
  return text;
}

BatchLog::BatchLog(int fd, size_t max_bytes, int flush_ms)
    : fd_(fd), max_bytes_(max_bytes), flush_ms_(flush_ms), writer_([this] { Run(); }) {}

BatchLog::~BatchLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void BatchLog::Line(std::string_view line) {
  std::lock_guard lock(mutex_);
  // The + 1 is the line feed. A line that would push the pending bytes past max_bytes_ is dropped
  // whole, never cut, and counted for the writer's next note.
  if (pending_.size() + line.size() + 1 > max_bytes_) {
    ++dropped_;
    ++dropped_total_;
    return;
  }
  pending_.append(line);
  pending_ += '\n';
  // The writer wakes by itself every flush_ms_; a large batch is handed over at once.
  if (pending_.size() >= max_bytes_ / 4) wake_.notify_one();
}

void BatchLog::Flush() {
  std::unique_lock lock(mutex_);
  // The batch after the last one taken holds every line given before this call. When nothing is
  // pending and no write is under way (done_ == taken_), the wait ends at once. Example: with
  // taken_ = 3 and done_ = 2 mid-write, it waits for done_ to reach 4, or only 3 if pending_ is
  // empty by then.
  const uint64_t wanted = taken_ + 1;  // the batch after everything given so far
  wake_.notify_one();
  written_.wait(lock, [&] { return done_ >= wanted || (pending_.empty() && done_ == taken_); });
}

uint64_t BatchLog::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_total_;
}

void BatchLog::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Wakes at the flush interval, on stop, or once a quarter of max_bytes_ is pending (256 KiB by
    // default). A batch is taken on every wake, even an empty one, whose write does nothing.
    wake_.wait_for(lock, std::chrono::milliseconds(flush_ms_),
                   [this] { return stopping_ || pending_.size() >= max_bytes_ / 4; });
    std::string batch;
    batch.swap(pending_);
    // The count is noted after the batch's lines, and only here, so one note covers every line
    // dropped since the previous note.
    if (dropped_ > 0) {
      batch += UtcNow() + " slingward-scores: " + std::to_string(dropped_) +
               " log lines dropped: the log could not keep up\n";
      dropped_ = 0;
    }
    ++taken_;
    const bool last = stopping_;
    // The mutex is released during the write so that Line can keep gathering while the descriptor
    // is slow.
    lock.unlock();
    Write(batch);
    lock.lock();
    ++done_;
    written_.notify_all();
    // Lines given during the last write keep the loop going; with stopping_ set the wait returns
    // at once, so they too are written before the thread ends.
    if (last && pending_.empty()) return;
  }
}

void BatchLog::Write(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // A partial write resumes from where it stopped; EINTR retries the same write.
    const ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the log is gone: nothing more can be said
    at += static_cast<size_t>(n);
  }
}

}  // namespace scores
