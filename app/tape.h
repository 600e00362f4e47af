// The tape: everything the host hands game code, taken down while a game is recorded for a
// replay, or given back from a replay in place of the host while one plays back. It sits where
// the host's values enter the app layer: the delegate's callbacks (key, mouse, touch and motion
// events, suspend and resume, renders) and the reads game code makes through the app module
// (the clock, the window's size, the joysticks, the date). The streams are the replay file's
// (replay/replay.h). Depends on the host and the replay library.
#pragma once

#include <string>

#include "host/game.h"
#include "replay/replay.h"

class AppTape {
 public:
  enum Mode { kOff, kRecording, kPlaying };

  Mode mode() const { return mode_; }
  bool Recording() const { return mode_ == kRecording; }
  bool Playing() const { return mode_ == kPlaying; }
  // The update now running, or the next one between updates, counted from the tape's start.
  int64_t update() const { return update_; }

  // [SECTION] Recording
  // Starts taking down a new game at the end of an update: what reaches game code after this
  // update belongs to the tape's update 0.
  void StartRecording();
  // Ends the recording with the update now running (its last) and hands over its streams and
  // events
  // (the head and the start state are the caller's). False, with nothing handed over, when it
  // broke a cap on the way (more than two hours, too many events or reads).
  bool StopRecording(replay::Replay* out);
  // Ends recording or playback, dropping what was taken.
  void Stop();

  // [SECTION] Playback
  // Plays back `replay` (which must outlive the playback) from its update 0, which is the next
  // update to run (this is called at the end of an update). From now on the host's events do
  // not reach game code.
  void StartPlayback(const replay::Replay* replay);
  // Every update of the replay has run.
  bool PlayedOut() const { return Playing() && update_ >= updates_; }
  // The update now running is the replay's last.
  bool LastUpdate() const { return Playing() && !between_ && update_ == updates_ - 1; }
  // The replay asked for something it did not hold: game code read more (or other) input
  // than the recorded run did. Playback goes on with neutral values.
  bool Diverged() const { return !diverged_.empty(); }
  const std::string& Divergence() const { return diverged_; }
  // After the last update: the game read exactly what was recorded, no less.
  bool AllRead();
  // The next event recorded before the coming update, or null when none is left for it.
  const replay::Event* NextEvent();
  // The next event recorded during the update now running, where game code asked the host for
  // a new window (which releases what was held in the old one); null when none is left.
  const replay::Event* NextDuring();
  // Renders the replay still owes before the coming update (after those the host asked for).
  int RendersOwed();

  // [SECTION] The delegate's marks (both modes; nothing when off)
  // A render is about to happen at the host's request. False while playing when the replay
  // holds no render there (the host renders more often than the recorded run did).
  bool TakeRender();
  // A render the replay owed is about to happen.
  void OwedRender();
  // An event the host delivered (recording only).
  void Note(const replay::Event& event);
  // An update begins: the renders and events since the last one belong before it.
  void BeginUpdate();
  // The update has ended.
  void EndUpdate();

  // [SECTION] The reads
  // Each gives game code the host's value (taken down when recording) or the recorded one.
  int Clock(KXGame* host);
  void Window(KXGame* host, int* width, int* height);
  bool Joystick(KXGame* host, int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                Array<bool> buttons);
  void Date(KXGame* host, Array<int> date);

 private:
  // A stream's place in playback: the run, and the reads of it already given.
  struct Cursor {
    size_t run = 0;
    uint32_t used = 0;
  };
  // Recording: appends one read. Playback: the next read's value (width ints), or null (and
  // the tape diverged) when the stream has none left.
  void Put(replay::Stream stream, const int32_t* value);
  const int32_t* Take(replay::Stream stream);
  void Diverge(const std::string& why);

  Mode mode_ = kOff;
  int64_t update_ = 0;
  int64_t updates_ = 0;      // playback: the replay's update count
  int renders_ = 0;          // renders since the last update began
  int64_t all_renders_ = 0;  // renders since the tape started
  bool between_ = false;     // started at the end of an update, which is not the tape's
  bool in_update_ = false;   // an update runs: what the host delivers now comes during it
  bool over_cap_ = false;    // recording: a cap was broken; the recording will be dropped
  replay::Replay taken_;     // recording: the streams and events so far
  const replay::Replay* playing_ = nullptr;
  Cursor cursors_[replay::kStreams];
  size_t next_event_ = 0;
  std::string diverged_;
};

// The one tape, off until a game is recorded or a replay played.
extern AppTape kx_app_tape;
