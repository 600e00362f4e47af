// Worker threads over std::thread: detached at once, never joined.
#include "net/thread.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

void KXThread::Start() {
  if (state.load(std::memory_order_acquire) == kRunning) return;
  result.store(nullptr, std::memory_order_relaxed);
  state.store(kRunning, std::memory_order_relaxed);
  try {
    // The thread's start synchronises with this point, so the body sees everything the main
    // thread wrote before it.
    std::thread([this] {
      Run__UNSAFE__();
      state.store(kFinished, std::memory_order_release);  // the last touch of the object
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("CreateThread failed!\n", stdout);
    std::fflush(stdout);
    std::exit(-1);
  }
}

bool KXThread::IsRunning() { return state.load(std::memory_order_acquire) == kRunning; }

Object* KXThread::Result() {
  Object* object = result.load(std::memory_order_acquire);
  // The worker could not run the write barrier when it stored the result; run it now.
  gc_mark_q(object);
  return object;
}

void KXThread::SetResult(Object* object) { result.store(object, std::memory_order_release); }

String KXThread::Strdup(const String& text) { return String(text.Data(), text.Length()); }

void KXThread::mark() { gc_mark_q(result.load(std::memory_order_acquire)); }
