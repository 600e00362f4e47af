// The frame-time log's file, its marks and its lines.
#include "host/frame_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The columns in the order WritePass prints its fields.
constexpr const char* kHeader =
    "pass t_s updates dropped work_ms render_ms swap_ms events_ms update_ms sleep_ms\n";

double Millis(double seconds) { return seconds * 1000; }

}  // namespace

std::unique_ptr<KXFrameLog> KXFrameLog::Open(const std::string& path, double now) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "slingward: %s: cannot write the frame log: %s\n", path.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<KXFrameLog> log(new KXFrameLog(file, path, now));
  // A failed header still gives back the log, marked failed so that it writes nothing more.
  if (std::fputs(kHeader, file) == EOF) log->Fail();
  return log;
}

std::unique_ptr<KXFrameLog> KXFrameLog::FromEnvironment(double now) {
  const char* path = std::getenv(kEnvironmentVariable);
  if (!path || !*path) return nullptr;
  return Open(path, now);
}

KXFrameLog::KXFrameLog(std::FILE* file, std::string path, double now)
    : _file(file),
      _buffer(new char[kBufferBytes]),
      _path(std::move(path)),
      _start(now),
      _lastFlush(now),
      _marks{} {
  // Set before anything is written, as setvbuf requires; the destructor closes the file in its
  // body, before _buffer is freed.
  std::setvbuf(_file, _buffer.get(), _IOFBF, kBufferBytes);
}

KXFrameLog::~KXFrameLog() {
  Flush();
  std::fclose(_file);
}

void KXFrameLog::Reach(Mark mark, double now) {
  // Example: kPassSlept reached at 5.0 with no pass open sets the start, render, swap and sleep
  // marks all to 5.0, so those parts show 0 ms.
  if (!_open || mark == kPassStart) {
    // Marks before this one were not reached in this pass: they take no time.
    for (int m = kPassStart; m <= mark; ++m) _marks[m] = now;
    _open = true;
    _updates = 0;
    _dropped = 0;
  }
  _marks[mark] = now;
  // Only kPassUpdated closes the pass: it writes the line, then flushes when a second or more has
  // passed since the last flush.
  if (mark != kPassUpdated) return;
  WritePass();
  _open = false;
  if (now - _lastFlush >= kFlushSeconds) {
    Flush();
    _lastFlush = now;
  }
}

void KXFrameLog::WritePass() {
  // Counted even after a failure, so Passes keeps counting.
  ++_passes;
  if (_failed) return;
  const double* t = _marks;
  const double render = t[kPassRendered] - t[kPassStart];
  const double swap = t[kPassSwapped] - t[kPassRendered];
  const double sleep = t[kPassSlept] - t[kPassSwapped];
  const double events = t[kPassPolled] - t[kPassSlept];
  const double update = t[kPassUpdated] - t[kPassPolled];
  // Example: render 4, swap 2, events 1 and update 3 ms give work 10 ms, whatever the sleep.
  const double work = render + swap + events + update;
  const int written = std::fprintf(_file, "%lld %.3f %d %d %.3f %.3f %.3f %.3f %.3f %.3f\n",
                                   static_cast<long long>(_passes), t[kPassStart] - _start,
                                   _updates, _dropped, Millis(work), Millis(render), Millis(swap),
                                   Millis(events), Millis(update), Millis(sleep));
  if (written < 0) Fail();
}

void KXFrameLog::Flush() {
  if (!_failed && std::fflush(_file) != 0) Fail();
}

void KXFrameLog::Fail() {
  // Reported once only; strerror(errno) gives the reason the failed call left.
  if (_failed) return;
  _failed = true;
  std::fprintf(stderr, "slingward: %s: cannot write the frame log: %s\n", _path.c_str(),
               std::strerror(errno));
}
