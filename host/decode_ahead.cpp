// The decode-ahead worker: one thread that takes queued files in order and decodes each with
// the same function a direct load uses.
#include "host/decode_ahead.h"

#include <cstdlib>
#include <system_error>

KXDecodeAhead::~KXDecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  for (Job& job : jobs_) std::free(job.result.data);
}

std::deque<KXDecodeAhead::Job>::iterator KXDecodeAhead::Find(const std::string& file_path) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->file_path == file_path) return it;
  }
  return jobs_.end();
}

void KXDecodeAhead::Queue(const std::string& file_path, KXDataKind kind) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || Find(file_path) != jobs_.end()) return;
    Job job;
    job.file_path = file_path;
    job.kind = kind;
    jobs_.push_back(std::move(job));
    if (!worker_.joinable()) {
      try {
        worker_ = std::thread(&KXDecodeAhead::Work, this);
      } catch (const std::system_error&) {
        jobs_.pop_back();  // no thread to be had: the load decodes the file itself
        return;
      }
    }
  }
  changed_.notify_all();
}

bool KXDecodeAhead::Take(const std::string& file_path, KXDataKind kind, KXDecodedFile* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = Find(file_path);
  if (it == jobs_.end() || it->kind != kind) return false;
  if (!it->started) {
    jobs_.erase(it);
    return false;
  }
  // The deque may change while the lock is released, so the job is found again each time.
  changed_.wait(lock, [&] {
    it = Find(file_path);
    return it == jobs_.end() || it->done;
  });
  if (it == jobs_.end()) return false;
  *out = std::move(it->result);
  jobs_.erase(it);
  return true;
}

int KXDecodeAhead::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(jobs_.size());
}

void KXDecodeAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* next = nullptr;
    changed_.wait(lock, [&] {
      for (Job& job : jobs_) {
        if (!job.started) {
          next = &job;
          break;
        }
      }
      return stopping_ || next;
    });
    if (stopping_) return;
    // The file is decoded without the lock. Its entry may move meanwhile (a taker erases
    // another job ahead of it), but never goes, as a started job is only taken once done; it
    // is found again by its path afterwards.
    next->started = true;
    const std::string file_path = next->file_path;
    const KXDataKind kind = next->kind;
    lock.unlock();
    KXDecodedFile result = KXDecodeDataFile(file_path, kind);
    lock.lock();
    auto it = Find(file_path);
    it->result = std::move(result);
    it->done = true;
    changed_.notify_all();
  }
}
