// The host object's gate into game code, its update schedule and its way of dying.
#include "host/game.h"

#include <cstdlib>

#include "host/decode_ahead.h"
#include "runtime/error.h"

KXGame* KXGame::_game = nullptr;

KXGame::KXGame() { _game = this; }

KXGame::~KXGame() {
  if (_game == this) _game = nullptr;
}

int KXGame::PreloadsPending() { return _decodeAhead ? _decodeAhead->Pending() : 0; }

void KXGame::SetUpdateRate(int hertz) {
  _updateRate = hertz;
  if (hertz != 0) _updatePeriod = 1.0 / hertz;
  _nextUpdate = 0;
}

void KXGame::Die(ThrowableObject* /*ex*/) {
  kxPrint(String(kxMessageText(kxMessage::ReportHead)) +
          String(kxMessageText(kxMessage::UncaughtException)));
  std::exit(-1);
}

void KXGame::gc_collect() { gc_collect_step(_delegate); }

// [SECTION] The callback gate

template <class Call>
void KXGame::Gate(Call call) {
  // A callback may reach the gate again from inside game code (a window change releasing
  // held keys, say). Collecting then could free objects that only the outer call's locals
  // hold, so only the outermost call is followed by a collection step.
  ++_gateDepth;
  if (_delegate) {
    try {
      call();
    } catch (ThrowableObject* ex) {
      Die(ex);
    }
  }
  if (--_gateDepth == 0) gc_collect();
}

void KXGame::StartGame() {
  if (_started) return;
  _started = true;
  Gate([&] { _delegate->StartGame(); });
}

void KXGame::SuspendGame() {
  if (!_started || _suspended) return;
  _suspended = true;
  Gate([&] { _delegate->SuspendGame(); });
}

void KXGame::ResumeGame() {
  if (!_started || !_suspended) return;
  _suspended = false;
  Gate([&] { _delegate->ResumeGame(); });
}

void KXGame::UpdateGame() {
  if (!_started || _suspended) return;
  Gate([&] { _delegate->UpdateGame(); });
}

void KXGame::RenderGame() {
  if (!_started) return;
  Gate([&] { _delegate->RenderGame(); });
}

void KXGame::KeyEvent(int event, int data) {
  if (!_started) return;
  Gate([&] { _delegate->KeyEvent(event, data); });
}

void KXGame::MouseEvent(int event, int data, float x, float y) {
  if (!_started) return;
  Gate([&] { _delegate->MouseEvent(event, data, x, y); });
}

void KXGame::TouchEvent(int event, int data, float x, float y) {
  if (!_started) return;
  Gate([&] { _delegate->TouchEvent(event, data, x, y); });
}

void KXGame::MotionEvent(int event, int data, float x, float y, float z) {
  if (!_started) return;
  Gate([&] { _delegate->MotionEvent(event, data, x, y, z); });
}

void KXGame::DiscardGraphics() {
  if (!_started) return;
  Gate([&] { _delegate->DiscardGraphics(); });
}

// [SECTION] The loop's schedule

// Catch-up is bounded so that a slow machine runs a slower game instead of falling further
// behind with every frame.
constexpr int kMaxUpdatesPerPass = 4;

void KXGame::RunPass() {
  MarkPass(KXFrameLog::kPassStart);
  RenderGame();
  MarkPass(KXFrameLog::kPassRendered);
  SwapBuffers();
  MarkPass(KXFrameLog::kPassSwapped);
  RunDueUpdates();
}

void KXGame::RunDueUpdates() {
  if (_nextUpdate != 0) {
    const double delay = _nextUpdate - GetTime();
    if (delay > 0) Sleep(delay);
  }
  MarkPass(KXFrameLog::kPassSlept);
  // Input polled here reaches game code before this pass's updates.
  UpdateEvents();
  MarkPass(KXFrameLog::kPassPolled);
  RunUpdates();
  MarkPass(KXFrameLog::kPassUpdated);
}

void KXGame::RunUpdates() {
  if (_suspended) return;
  if (_updateRate == 0) {
    UpdateGame();
    if (_frameLog) _frameLog->CountUpdate();
    return;
  }
  if (_nextUpdate == 0) _nextUpdate = GetTime();
  for (int i = 0; i < kMaxUpdatesPerPass; ++i) {
    UpdateGame();
    if (_frameLog) _frameLog->CountUpdate();
    if (_nextUpdate == 0) return;  // the game changed the rate: a new schedule starts
    _nextUpdate += _updatePeriod;
    if (_nextUpdate > GetTime()) return;
  }
  // Still behind after the last one: drop the backlog, every update due by now.
  if (_frameLog) {
    const double behind = GetTime() - _nextUpdate;
    _frameLog->CountDropped(1 + static_cast<int>(behind / _updatePeriod));
  }
  _nextUpdate = 0;
}

void KXGame::UpdateEvents() {
  PollEvents(_suspended);
  FollowFocus();
}

void KXGame::FollowFocus() {
  if (WindowFocused()) {
    _focus = true;
    if (_suspended) {
      ResumeGame();
      _nextUpdate = 0;
    }
  } else if (_focus && !_suspended) {
    SuspendGame();
    _nextUpdate = 0;
  }
}
