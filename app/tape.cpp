// The tape: recording the host's values into a replay's streams, and giving them back.
#include "app/tape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The one tape, shared by the app module and the input device.
AppTape kx_app_tape;

namespace {

// Room made when a recording starts, for about ten minutes of play, so that an ordinary game
// grows no vector while it runs.
constexpr size_t kReservedUpdates = 10 * 60 * 60;
// Events beyond this count still fit: the vector grows.
constexpr size_t kReservedEvents = 8192;
// Window sizes given back are held to this, whatever a replay says.
constexpr int32_t kMaxWindowSide = 16384;

// Indexed by stream, used only to name the stream in a divergence message.
const char* const kStreamNames[replay::kStreams] = {"renders", "clock", "window size", "joystick",
                                                    "date"};

// The float's bits are copied, not converted, so a recorded axis comes back exactly.
int32_t FloatBits(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// A joystick axis from a replay: a stick reads -1..1, so anything else (or not a number) is
// held to that.
float Axis(int32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  // Bits of 1.5f read as 1.0, and those of NaN or infinity as 0.
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

}  // namespace

// [SECTION] Recording

void AppTape::StartRecording() {
  // Any recording or playback under way is dropped first.
  Stop();
  mode_ = kRecording;
  // With between_ set, the first EndUpdate after starting does not advance update_, so update_
  // stays 0 through it and through the update after it.
  between_ = true;
  taken_.streams[replay::kStreamClock].values.reserve(3 * kReservedUpdates);
  taken_.streams[replay::kStreamClock].counts.reserve(3 * kReservedUpdates);
  taken_.events.reserve(kReservedEvents);
}

bool AppTape::StopRecording(replay::Replay* out) {
  if (!Recording()) return false;
  // A recording over any cap is discarded: out is left untouched and false returned.
  const bool kept = !over_cap_;
  if (kept) {
    // The +1 counts the update in progress: stopping while update_ is 2 gives 3 updates.
    taken_.head.updates = update_ + 1;
    *out = std::move(taken_);
  }
  Stop();
  return kept;
}

void AppTape::Stop() {
  mode_ = kOff;
  update_ = 0;
  updates_ = 0;
  renders_ = 0;
  all_renders_ = 0;
  between_ = false;
  in_update_ = false;
  over_cap_ = false;
  taken_ = replay::Replay();
  playing_ = nullptr;
  for (Cursor& c : cursors_) c = Cursor();
  next_event_ = 0;
  diverged_.clear();
}

void AppTape::Note(const replay::Event& event) {
  if (!Recording()) return;
  // Past the cap, further events are dropped and the whole recording is marked over cap.
  if (taken_.events.size() >= replay::kMaxEvents) {
    over_cap_ = true;
    return;
  }
  taken_.events.push_back(event);
  taken_.events.back().update = update_;
  taken_.events.back().during = in_update_;
}

// [SECTION] Playback

void AppTape::StartPlayback(const replay::Replay* replay) {
  Stop();
  mode_ = kPlaying;
  between_ = true;
  playing_ = replay;
  // RendersOwed owes nothing once update_ reaches this count.
  updates_ = replay->head.updates;
}

bool AppTape::AllRead() {
  if (!Playing()) return false;
  for (int s = 0; s < replay::kStreams; ++s) {
    // True only when every stream's runs and every event have been used.
    if (cursors_[s].run < playing_->streams[s].counts.size()) return false;
  }
  return next_event_ == playing_->events.size();
}

const replay::Event* AppTape::NextEvent() {
  if (!Playing() || next_event_ >= playing_->events.size()) return nullptr;
  const replay::Event* e = &playing_->events[next_event_];
  // Events are taken in stored order: one of a later update, or one recorded inside this update,
  // stops the scan until its time comes.
  if (e->update != update_ || e->during) return nullptr;
  ++next_event_;
  return e;
}

const replay::Event* AppTape::NextDuring() {
  if (!Playing() || !in_update_ || next_event_ >= playing_->events.size()) return nullptr;
  const replay::Event* e = &playing_->events[next_event_];
  if (e->update != update_ || !e->during) return nullptr;
  ++next_event_;
  return e;
}

int AppTape::RendersOwed() {
  if (!Playing() || update_ >= updates_) return 0;
  const Cursor& c = cursors_[replay::kStreamRenders];
  const replay::Runs& runs = playing_->streams[replay::kStreamRenders];
  if (c.run >= runs.counts.size()) return 0;
  // Reads the next recorded render count without taking it, e.g. recorded 3 with renders_ 1 gives
  // 2; a count already passed gives 0.
  return std::max(0, runs.values[c.run] - renders_);
}

void AppTape::Diverge(const std::string& why) {
  // Only the first divergence is kept, e.g. "update 12: the renders before it do not match".
  if (diverged_.empty()) diverged_ = "update " + std::to_string(update_) + ": " + why;
}

// [SECTION] The delegate's marks

bool AppTape::TakeRender() {
  if (Recording()) {
    ++renders_;
    if (renders_ > replay::kMaxRendersBetween || ++all_renders_ > replay::kMaxRenders)
      over_cap_ = true;
  }
  // With the tape off, every host render is drawn.
  if (!Playing()) return true;
  if (RendersOwed() == 0) return false;
  OwedRender();
  return true;
}

void AppTape::OwedRender() {
  ++renders_;
  // A replay's renders are each capped before an update, and together: past the whole cap the
  // playback stops instead of rendering on for hours.
  if (++all_renders_ > replay::kMaxRenders) Diverge("more renders than any replay holds");
}

void AppTape::BeginUpdate() {
  in_update_ = mode_ != kOff;
  if (Recording()) {
    // The renders since the last update are recorded as one read of the renders stream.
    const int32_t renders = renders_;
    Put(replay::kStreamRenders, &renders);
    if (update_ >= replay::kMaxUpdates) over_cap_ = true;
  } else if (Playing()) {
    const int32_t* recorded = Take(replay::kStreamRenders);
    if (recorded && *recorded != renders_) Diverge("the renders before it do not match");
  }
  // The count restarts for the gap before the next update, whether or not it matched.
  renders_ = 0;
}

void AppTape::EndUpdate() {
  // See between_ in StartRecording: the first update end after a start is not counted.
  if (mode_ != kOff && !between_) ++update_;
  between_ = false;
  in_update_ = false;
}

// [SECTION] The reads

void AppTape::Put(replay::Stream stream, const int32_t* value) {
  replay::Runs& runs = taken_.streams[stream];
  // A stream is kept as runs: each run holds one value of kStreamWidth ints and how many reads
  // gave it.
  replay::AppendRead(runs, replay::kStreamWidth[stream], value);
  // Too many runs marks the recording over cap, so StopRecording keeps nothing.
  if (runs.counts.size() > replay::kMaxRuns) over_cap_ = true;
}

const int32_t* AppTape::Take(replay::Stream stream) {
  Cursor& c = cursors_[stream];
  const replay::Runs& runs = playing_->streams[stream];
  if (c.run >= runs.counts.size()) {
    Diverge(std::string("read past the recorded ") + kStreamNames[stream]);
    return nullptr;
  }
  const int32_t* value = &runs.values[c.run * replay::kStreamWidth[stream]];
  // A run with a count of 3 serves the same value three times before the cursor moves on.
  if (++c.used == runs.counts[c.run]) {
    ++c.run;
    c.used = 0;
  }
  return value;
}

int AppTape::Clock(KXGame* host) {
  if (Playing()) {
    const int32_t* v = Take(replay::kStreamClock);
    // A read past the recording gives 0 and has already set the divergence.
    return v ? *v : 0;
  }
  const int32_t now = host->Millisecs();
  if (Recording()) Put(replay::kStreamClock, &now);
  return now;
}

void AppTape::Window(KXGame* host, int* width, int* height) {
  if (Playing()) {
    const int32_t* v = Take(replay::kStreamWindow);
    *width = v ? std::clamp(v[0], 0, kMaxWindowSide) : 0;
    *height = v ? std::clamp(v[1], 0, kMaxWindowSide) : 0;
    return;
  }
  *width = host->GetDeviceWidth();
  *height = host->GetDeviceHeight();
  if (Recording()) {
    const int32_t size[2] = {*width, *height};
    Put(replay::kStreamWindow, size);
  }
}

bool AppTape::Joystick(KXGame* host, int port, Array<float> joyx, Array<float> joyy,
                       Array<float> joyz, Array<bool> buttons) {
  if (Playing()) {
    const int32_t* v = Take(replay::kStreamJoystick);
    // A 0 in the first slot means no joystick at that port, which ends p_BeginUpdate's polling.
    if (!v || v[0] == 0) return false;
    for (int i = 0; i < 2; ++i) {
      joyx[i] = Axis(v[1 + i]);
      joyy[i] = Axis(v[3 + i]);
      joyz[i] = Axis(v[5 + i]);
    }
    // Bit b is button b: a mask of 5 holds buttons 0 and 2 down.
    const auto mask = static_cast<uint32_t>(v[7]);
    for (int b = 0; b < kJoyButtons; ++b) buttons[b] = (mask >> b) & 1u;
    return true;
  }
  const bool present = host->PollJoystick(port, joyx, joyy, joyz, buttons);
  if (Recording()) {
    // An absent joystick is recorded as all zeros, which reads back as absent.
    int32_t value[8] = {};
    if (present) {
      value[0] = 1;
      for (int i = 0; i < 2; ++i) {
        value[1 + i] = FloatBits(joyx[i]);
        value[3 + i] = FloatBits(joyy[i]);
        value[5 + i] = FloatBits(joyz[i]);
      }
      uint32_t mask = 0;
      for (int b = 0; b < kJoyButtons; ++b) mask |= uint32_t{buttons[b]} << b;
      value[7] = static_cast<int32_t>(mask);
    }
    Put(replay::kStreamJoystick, value);
  }
  return present;
}

void AppTape::Date(KXGame* host, Array<int> date) {
  // At most 7 parts are given back or recorded; a shorter array takes fewer, and the recorded
  // value is padded with zeros to 7.
  const int n = std::min(date.Length(), 7);
  if (Playing()) {
    const int32_t* v = Take(replay::kStreamDate);
    for (int i = 0; i < n; ++i) date[i] = v ? v[i] : 0;
    return;
  }
  host->GetDate(date);
  if (Recording()) {
    int32_t value[7] = {};
    for (int i = 0; i < n; ++i) value[i] = date[i];
    Put(replay::kStreamDate, value);
  }
}
