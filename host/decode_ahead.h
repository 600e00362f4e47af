// Decoding data files ahead of their loads, on one worker thread: a loading screen queues the
// files it will load (and the music a game will start), and each later load takes the decoded
// result instead of decoding in the update that asks for it. Results are the same as those of
// a direct decode, so only the time an update takes changes. Files are named by their
// file-system paths; nothing here touches strings or collected objects. Depends on
// host/data_files.h and std::thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "host/data_files.h"

class KXDecodeAhead {
 public:
  KXDecodeAhead() = default;
  KXDecodeAhead(const KXDecodeAhead&) = delete;
  KXDecodeAhead& operator=(const KXDecodeAhead&) = delete;
  // Waits for the file being decoded, drops the rest of the queue and frees every result that
  // was not taken.
  ~KXDecodeAhead();

  // Queues a file for decoding; the worker starts with the first file queued. A file already
  // queued or decoded and not yet taken is not queued again.
  void Queue(const std::string& file_path, KXDataKind kind);
  // The decoded file if it was queued as this kind: true, with the result moved into `out`
  // (its data is then the caller's). When the worker is decoding it, this waits for the
  // result; when the worker has not begun it, the file leaves the queue and this gives false,
  // so that the caller decodes it at once instead of waiting for the files queued before it.
  // False also when the file was not queued, or was taken already; `out` is untouched then.
  bool Take(const std::string& file_path, KXDataKind kind, KXDecodedFile* out);
  // Files queued or decoded and not taken.
  int Pending();

 private:
  struct Job {
    std::string file_path;
    KXDataKind kind;
    bool started = false;  // the worker has begun it
    bool done = false;
    KXDecodedFile result;
  };
  void Work();
  // The job for a file, or end(); the lock is held.
  std::deque<Job>::iterator Find(const std::string& file_path);

  std::mutex mutex_;
  std::condition_variable changed_;  // a job was queued or finished, or the end was asked for
  std::deque<Job> jobs_;             // in queued order; taken jobs are erased
  bool stopping_ = false;
  std::thread worker_;  // started by the first Queue
};
