// The frame-time log: one line of plain text per pass of the host's loop, for reading stalls
// after a long run. The GLFW host writes it when the environment variable SLINGWARD_FRAME_LOG
// names a file; without it the loop keeps no log and takes no extra clock readings.
//
// The file starts with one header line naming the columns, then one line per pass:
//   pass     the pass number, from 1
//   t_s      seconds from the log's start to the start of the pass
//   updates  updates run in the pass (at most four)
//   dropped  updates that were due in the pass but skipped, the backlog past the fourth
//   work_ms  the pass's own work: render + swap + events + update (the sleep left out)
//   render_ms, swap_ms, events_ms, update_ms, sleep_ms: the pass's parts, in the order run
// Depends on nothing but the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class KXFrameLog {
 public:
  // The points of one loop pass, in the order the loop reaches them. kPassStart opens a pass
  // and kPassUpdated closes it and writes its line.
  enum Mark { kPassStart, kPassRendered, kPassSwapped, kPassSlept, kPassPolled, kPassUpdated };

  // The environment variable that names the log file.
  static constexpr const char* kEnvironmentVariable = "SLINGWARD_FRAME_LOG";
  // Lines are written through a buffer and flushed at least this often (clock seconds), and
  // when the log closes; the C library's exit flushes it too.
  static constexpr double kFlushSeconds = 1.0;
  // The buffer holds several seconds of lines, so that the file is written only by flushes
  // and always ends with a whole line.
  static constexpr size_t kBufferBytes = 64 * 1024;

  // A log written to `path`, its clock starting at `now` (seconds). Null when the file cannot
  // be created, after one line on standard error naming it and why.
  static std::unique_ptr<KXFrameLog> Open(const std::string& path, double now);
  // The log the environment asks for: null when SLINGWARD_FRAME_LOG is unset or empty, or
  // when its file cannot be created (reported as by Open).
  static std::unique_ptr<KXFrameLog> FromEnvironment(double now);

  ~KXFrameLog();  // flushes and closes the file
  KXFrameLog(const KXFrameLog&) = delete;
  KXFrameLog& operator=(const KXFrameLog&) = delete;

  // Records that the loop reached `mark` at clock time `now`. A mark reached while no pass is
  // open (a loop that has no render of its own) opens one there.
  void Reach(Mark mark, double now);
  // Counts one update run, or `count` updates dropped, in the open pass.
  void CountUpdate() { ++_updates; }
  void CountDropped(int count) { _dropped += count; }
  // Writes what is buffered to the file.
  void Flush();
  int64_t Passes() const { return _passes; }

 private:
  KXFrameLog(std::FILE* file, std::string path, double now);
  // Writes the line of the pass that has just closed.
  void WritePass();
  // Reports a failed write once on standard error; the log then writes nothing more.
  void Fail();

  std::FILE* _file;
  std::unique_ptr<char[]> _buffer;  // the file's buffer, kBufferBytes
  std::string _path;
  double _start;                    // clock seconds at the log's start
  double _lastFlush;                // clock seconds of the last flush
  double _marks[kPassUpdated + 1];  // clock seconds of each mark of the open pass
  bool _open = false;               // a pass has started and not yet been written
  int _updates = 0, _dropped = 0;   // counts of the open pass
  int64_t _passes = 0;              // passes written
  bool _failed = false;             // a write failed: nothing more is written
};
