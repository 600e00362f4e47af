// Worker threads for the socket layer: a collected thread object whose body runs on its own
// detached OS thread. The object is kept alive by whoever references it (the socket queues
// are reachable through the event-source list) while its thread runs. Depends on the runtime.
#pragma once

#include <atomic>

#include "runtime/gc.h"
#include "runtime/kxstring.h"

class KXThread : public Object {
 public:
  static constexpr int kNeverStarted = 0;
  static constexpr int kRunning = 1;
  static constexpr int kFinished = 2;

  // Starts Run__UNSAFE__ on a new OS thread unless one is running. A thread that cannot be
  // created ends the program with "CreateThread failed!" and status -1.
  virtual void Start();
  virtual bool IsRunning();
  // What the body handed back; read it once the thread has finished.
  virtual Object* Result();
  // Called by the body on its own thread. The result must be an object the main thread keeps
  // reachable by other means until it has read it: a worker may not run the write barrier.
  virtual void SetResult(Object* result);
  // The thread body. It may touch only plain memory and objects that stay reachable while
  // it runs; it must not allocate collected objects or share string reference counts.
  virtual void Run__UNSAFE__() {}

  // A copy of the characters in fresh storage, so that a worker never changes the reference
  // count of a string the main thread holds.
  static String Strdup(const String& text);

  void mark() override;

  // kNeverStarted, kRunning or kFinished; written by the main thread at start and by the
  // worker as its last act.
  std::atomic<int> state{kNeverStarted};
  std::atomic<Object*> result{nullptr};
};

class c_Thread : public KXThread {};
