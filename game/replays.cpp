// Replays of the game's own games: the start state, recording and keeping, playing back.
//
// [SECTION] The start state
// [SECTION] Version and data digest
// [SECTION] Recording
// [SECTION] Playback
// [SECTION] The update's end
#include "game/replays.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "app/tape.h"
#include "game/upload.h"
#include "host/platform.h"
#include "kova/kova.h"
#include "replay/digest.h"

#ifndef SLINGWARD_VERSION
#define SLINGWARD_VERSION "0"
#endif

namespace {

// [SECTION] The start state
// What a game's later updates depend on beyond their own inputs, as it stands at the end of the
// update before the one that starts the game: the input device (keys held, pointer, joysticks),
// the control table and its latches, the screen's fit and the camera (a render eases it, and
// both decide which particles live and so which random draws are taken), the options, the
// menus' cursors, the pause toy, the generator. The identity, the name and the board are the
// head's. Everything else a game reads is set afresh when it starts.
//
// One walk over every field writes them (recording) and reads them back (playback), so there is
// one list. Read back, every value is held to a range the game can take, whatever a file says.

constexpr int64_t kAnyInt = int64_t{1} << 31;  // a full int: seeds, counters, option slots
constexpr int64_t kPositions = 2000000;        // pixels, virtual units, menu offsets
constexpr float kFloatLimit = 1e9f;
constexpr int kToySlots = kToyBest + 1;  // the pause toy's single values; its hits restart

class StartWalk {
 public:
  // Recording appends to `values`; playback reads them from the start.
  StartWalk(std::vector<int32_t>* values, bool reading) : values_(values), reading_(reading) {}

  bool reading() const { return reading_; }
  bool ok() const { return ok_; }
  bool AllRead() const { return at_ == values_->size(); }

  void Int(int& v, int64_t lo = -kAnyInt, int64_t hi = kAnyInt - 1) {
    if (!reading_) {
      values_->push_back(v);
      return;
    }
    v = static_cast<int>(std::clamp<int64_t>(Next(), lo, hi));
  }
  void Float(float& v) {
    int32_t bits;
    if (!reading_) {
      std::memcpy(&bits, &v, sizeof bits);
      values_->push_back(bits);
      return;
    }
    bits = Next();
    std::memcpy(&v, &bits, sizeof v);
    v = std::isfinite(v) ? std::clamp(v, -kFloatLimit, kFloatLimit) : 0.0f;
  }
  void Seed(uint32_t& v) {
    int bits = static_cast<int>(v);
    Int(bits);
    v = static_cast<uint32_t>(bits);
  }
  void Ints(Array<int>& a, int n, int64_t lo = -kAnyInt, int64_t hi = kAnyInt - 1) {
    for (int i = 0; i < n; ++i) Int(a[i], lo, hi);
  }
  void Floats(Array<float>& a, int n) {
    for (int i = 0; i < n; ++i) Float(a[i]);
  }

 private:
  int32_t Next() {
    if (at_ >= values_->size()) {
      ok_ = false;
      return 0;
    }
    return (*values_)[at_++];
  }

  std::vector<int32_t>* values_;
  bool reading_;
  size_t at_ = 0;
  bool ok_ = true;
};

void WalkInput(StartWalk& w) {
  c_InputDevice* in = kx_input_device;
  // The keys held, as a count and their codes.
  int held = 0;
  if (!w.reading()) {
    for (int code = 1; code < kKeyCodes; ++code) held += in->m_keyDown[code];
  }
  w.Int(held, 0, kKeyCodes - 1);
  if (w.reading()) {
    for (int code = 0; code < kKeyCodes; ++code) in->m_keyDown[code] = false;
  }
  for (int code = 1, listed = 0; listed < held; ++listed) {
    if (!w.reading()) {
      while (!in->m_keyDown[code]) ++code;
    }
    int c = code++;
    w.Int(c, 1, kKeyCodes - 1);
    if (w.reading()) in->m_keyDown[c] = true;
  }
  w.Float(in->m_mouseX);
  w.Float(in->m_mouseY);
  w.Floats(in->m_touchX, kTouches);
  w.Floats(in->m_touchY, kTouches);
  w.Float(in->m_accelX);
  w.Float(in->m_accelY);
  w.Float(in->m_accelZ);
  for (int port = 0; port < kJoyPorts; ++port) {
    c_JoyState* joy = in->m_joyStates[port];
    w.Floats(joy->m_joyx, 2);
    w.Floats(joy->m_joyy, 2);
    w.Floats(joy->m_joyz, 2);
    int mask = 0;
    for (int b = 0; b < kJoyButtons && !w.reading(); ++b) mask |= int(joy->m_buttons[b]) << b;
    w.Int(mask);
    for (int b = 0; b < kJoyButtons && w.reading(); ++b) joy->m_buttons[b] = (mask >> b) & 1;
  }
}

void WalkFramework(StartWalk& w) {
  w.Int(kx_app__devWidth, 0, 16384);
  w.Int(kx_app__devHeight, 0, 16384);
  // Controls and the pointer.
  w.Floats(kx_kova_KOVA_Control, kControlRows * kControlsPerRow);
  w.Ints(kx_kova_kdis, kLatches, -kPositions, kPositions);
  w.Ints(kx_kova_mdis, kLatches, -kPositions, kPositions);
  for (int* v : {&kx_kova_mx, &kx_kova_my, &kx_kova_msx, &kx_kova_msy, &kx_kova_mwx, &kx_kova_mwy,
                 &kx_kova_mPadcx, &kx_kova_mPadcy}) {
    w.Int(*v, -kPositions, kPositions);
  }
  w.Float(kx_kova_mPadx);
  w.Float(kx_kova_mPady);
  w.Int(kx_kova_mdAll, 0, 1);
  w.Int(kx_kova_KeyPadMouse, 0, 2);
  int device = KovaLastDevice();
  w.Int(device, kDeviceKeyboard, kDevicePointer);
  if (w.reading()) KovaSetLastDevice(static_cast<KovaDevice>(device));
  w.Ints(kx_kova_Joy_Disable, kx_kova_Joy_Disable.Length(), 0, 1);
  w.Int(kx_kova_KOVA_MixControls, 0, 1);
  w.Int(kx_kova_KOVA_AllowMouseControl, 0, 1);
  w.Floats(kx_kova_KOVA_Touch, kx_kova_KOVA_Touch.Length());
  // The screen's fit and the camera.
  w.Float(kx_kova_KOVA_Scale);
  for (int* v : {&kx_kova_jscrw, &kx_kova_jscrh, &kx_kova_PictureX, &kx_kova_PictureY,
                 &kx_kova_RealW, &kx_kova_RealH, &kx_kova_WRealW, &kx_kova_WRealH}) {
    w.Int(*v, -kPositions, kPositions);
  }
  w.Int(kx_kova_KOVA_Orientation, 0, 1);
  w.Int(kx_kova_KOVA_Fullscreen, 0, 1);
  for (float* v :
       {&kx_kova_scrx, &kx_kova_scry, &kx_kova_aimx, &kx_kova_aimy, &kx_kova_KOVA_ScrollX,
        &kx_kova_KOVA_ScrollY, &kx_kova_KOVA_ScrollSpeedX, &kx_kova_KOVA_ScrollSpeedY}) {
    w.Float(*v);
  }
  // Modes, effects and the generator.
  w.Int(kx_kova_KOVA_Paused, 0, 1);
  w.Int(kx_kova_KOVA_EndofGame, 0, kPositions);
  w.Int(kx_kova_KOVA_EndReason, -kPositions, kPositions);
  w.Int(kx_kova_KOVA_Partto);
  w.Int(kx_kova_KOVA_ScreenshotMode, 0, 1);
  w.Int(kx_kova_KOVA_DebugMode, 0, 1);
  w.Int(kx_kova_KOVA_MusicPlaying, 0, 2);
  w.Int(kx_kova_KOVA_LChan);
  w.Int(kx_kova_KOVA_Seed);
  w.Seed(kx_random_Seed);
  w.Ints(kx_kova_KOVA_Set, kx_kova_KOVA_Set.Length());
  w.Ints(kx_kova_KOVA_MenuPos, kx_kova_KOVA_MenuPos.Length(), -kPositions, kPositions);
  w.Floats(kx_kova_paused, kToySlots);
  w.Int(kx_kova_KOVA_CredTickA, -kPositions, kPositions);
  w.Int(kx_kova_KOVA_CredTickB, -kPositions, kPositions);
  w.Floats(kx_kova_KOVA_DrawStyle, kx_kova_KOVA_DrawStyle.Length());
  w.Floats(kx_kova_KOVA_Data, kx_kova_KOVA_Data.Length());
}

void WalkStart(StartWalk& w) {
  WalkInput(w);
  WalkFramework(w);
}

// The player's name as the name slots hold it, one printable character each.
std::string NameOfSlots() {
  std::string name;
  for (int i = 0; i < kNameCharacters; ++i) {
    const int c = kx_kova_KOVA_Username[i] + 32;
    name += c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
  }
  return name;
}

// The identity's digits back into its two numbers: 8 digits, then 9.
void SetIdentity(const std::string& digits) {
  kx_kova_KOVA_UserIDA = std::atoi(digits.substr(0, 8).c_str());
  kx_kova_KOVA_UserIDB = std::atoi(digits.substr(8).c_str());
}

void SetName(const std::string& name) {
  for (int i = 0; i < kNameCharacters; ++i) {
    kx_kova_KOVA_Username[i] = i < static_cast<int>(name.size()) ? name[i] - 32 : 0;
  }
}

// [SECTION] Recording

enum class Phase {
  kIdle,       // not recording, nothing to play
  kRecording,  // a game is being recorded
  kWaiting,    // a replay is loaded and waits for the game to finish loading
  kPlaying,    // a replay is playing back
  kPlayed,     // it has ended; GameReplayResult says how
};

struct State {
  Phase phase = Phase::kIdle;
  std::vector<int32_t> start;  // recording: the start state taken when it began
  bool filed = false;          // the game was filed in the update now running
  int board = 0;
  int64_t score = 0, kills = 0;
  bool best = false;
  replay::Replay played;  // the replay loaded to be played
  std::string path;       // its file
  bool end_program = true;
  bool watch_keys = false;  // Escape and the close button end the program
  GameReplayOutcome outcome;
};

State& S() {
  static State state;
  return state;
}

void Warn(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, file.c_str(), what.c_str());
}

// Writes `bytes` to replays/NAME beside the state file, replacing the file in one step.
bool Keep(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string folder = GameReplayFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Warn(folder, "not made: " + KXErrorText(errno));
    return false;
  }
  std::string problem;
  const std::string path = folder + "/" + name;
  if (KXReplaceFile(path, std::string(bytes.begin(), bytes.end()), &problem) != 0) {
    Warn(path, "not saved: " + problem);
    return false;
  }
  return true;
}

void Finish() {
  State& s = S();
  replay::Replay r;
  const bool kept = kx_app_tape.StopRecording(&r);
  s.phase = Phase::kIdle;
  if (!kept) {
    Warn("replay", "not kept: the game broke a replay's limits (two hours at most)");
    return;
  }
  r.head.game_version = GameVersion();
  r.head.data_digest = GameDataDigest();
  r.head.identity = kx_kova_MyUserID().ToUtf8();
  r.head.name = NameOfSlots();
  r.head.board = s.board;
  r.head.score = std::clamp<int64_t>(s.score, 0, replay::kMaxResult);
  r.head.kills = std::clamp<int64_t>(s.kills, 0, replay::kMaxResult);
  r.start = std::move(s.start);
  std::vector<uint8_t> bytes;
  std::string reason;
  if (r.head.data_digest.empty() || !replay::Encode(r, true, &bytes, &reason)) {
    Warn("replay", "not kept: " + (reason.empty() ? std::string("no data digest") : reason));
    return;
  }
  Keep("last.replay", bytes);
  if (s.best && Keep("best-" + std::to_string(s.board) + ".replay", bytes)) {
    GameUploadBest(s.board);
  }
}

// [SECTION] Playback

void EndPlayback(bool ok, const std::string& reason) {
  State& s = S();
  s.phase = Phase::kPlayed;
  s.outcome.finished = true;
  s.outcome.ok = ok;
  s.outcome.reason = reason;
  kx_app_tape.Stop();
  if (!s.end_program) return;
  if (!ok) {
    Warn(s.path, "does not reproduce its game: " + reason);
    std::fflush(stdout);
    std::exit(1);
  }
  kx_app_EndApp();
}

// What the re-run filed against what the replay claims; empty when they agree.
std::string Mismatch(const replay::Summary& claimed, const GameReplayOutcome& o) {
  if (!o.filed) return "the game did not end within the replay";
  if (o.board == claimed.board && o.score == claimed.score && o.kills == claimed.kills &&
      o.updates == claimed.updates)
    return std::string();
  return "the re-run filed board " + std::to_string(o.board) + ", score " +
         std::to_string(o.score) + ", " + std::to_string(o.kills) + " kills after " +
         std::to_string(o.updates) + " updates; the replay claims board " +
         std::to_string(claimed.board) + ", score " + std::to_string(claimed.score) + ", " +
         std::to_string(claimed.kills) + " kills after " + std::to_string(claimed.updates);
}

void StartPlayback() {
  State& s = S();
  std::vector<int32_t> values = s.played.start;
  StartWalk walk(&values, true);
  WalkStart(walk);
  if (!walk.ok() || !walk.AllRead()) {
    EndPlayback(false, "its start state does not fit this game");
    return;
  }
  SetIdentity(s.played.head.identity);
  SetName(s.played.head.name);
  kx_kova_KOVA_GameMode = kModeStarting;
  kx_kova_KOVA_GameType = s.played.head.board;
  kx_kova_KOVA_OptCred = kOverlayNone;
  // What the update before had published is not the replay's: the first render shows nothing.
  kx_kova_Bufferup = 0;
  s.phase = Phase::kPlaying;
  kx_app_tape.StartPlayback(&s.played);
}

void Watch(int event, int code) {
  if (event == kEventKeyDown && (code == kKeyEscape || code == kKeyClose)) kx_app_EndApp();
}

}  // namespace

// [SECTION] Version and data digest

const std::string& GameVersion() {
  static const std::string version = SLINGWARD_VERSION;
  return version;
}

const std::string& GameDataDigest() {
  // Worked out once, when first needed: it reads every data file.
  static const std::string digest =
      replay::DataDigest(KXFileNameBytes(kx_app__game->PathToFilePath(String("tandem://data/"))));
  return digest;
}

std::string GameReplayFolder() {
  return KXFileNameBytes(kx_app__game->PathToFilePath(String("./replays")));
}

// [SECTION] The update's end

void GameReplayFiled(int board, int64_t score, int64_t kills, bool best) {
  State& s = S();
  s.filed = true;
  s.board = board;
  s.score = score;
  s.kills = kills;
  s.best = best;
}

void GameReplayAfterUpdate() {
  State& s = S();
  const bool filed = s.filed;
  s.filed = false;
  switch (s.phase) {
    case Phase::kIdle:
    case Phase::kRecording:
      if (s.phase == Phase::kRecording && filed) Finish();
      // The next update starts a game: take down the state it starts from, and all that comes.
      if (kx_kova_KOVA_GameMode == kModeStarting && kx_kova_KOVA_OptCred == kOverlayNone &&
          kx_kova_KOVA_Loader == 0) {
        s.start.clear();
        StartWalk walk(&s.start, false);
        WalkStart(walk);
        kx_app_tape.StartRecording();
        s.phase = Phase::kRecording;
      }
      return;
    case Phase::kWaiting:
      if (kx_kova_KOVA_Loader == 0) StartPlayback();
      return;
    case Phase::kPlaying: {
      GameReplayOutcome& o = s.outcome;
      if (filed) {
        o.filed = true;
        o.board = s.board;
        o.score = s.score;
        o.kills = s.kills;
        o.updates = kx_app_tape.update() + 1;
      }
      const bool last = kx_app_tape.LastUpdate();
      if (!filed && !last && !kx_app_tape.Diverged()) return;
      std::string why = Mismatch(s.played.head, o);
      if (why.empty() && !kx_app_tape.AllRead()) why = "the game read less input than recorded";
      if (kx_app_tape.Diverged())
        why = "the input does not fit the game at " + kx_app_tape.Divergence();
      EndPlayback(why.empty(), why);
      return;
    }
    case Phase::kPlayed:
      return;
  }
}

bool GameReplayLoad(const std::string& path, std::string* reason) {
  State& s = S();
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *reason = "cannot be read: " + KXErrorText(errno);
    return false;
  }
  uint8_t block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    bytes.insert(bytes.end(), block, block + n);
    if (bytes.size() > replay::kMaxFileBytes) break;
  }
  std::fclose(f);
  if (!replay::Decode(bytes, &s.played, reason)) return false;
  if (s.played.head.game_version != GameVersion()) {
    *reason = "recorded by version " + s.played.head.game_version + " of the game; this is " +
              GameVersion();
    return false;
  }
  if (s.played.head.data_digest != GameDataDigest()) {
    *reason = "recorded with other data files (digest " + s.played.head.data_digest +
              "; these are " + GameDataDigest() + ")";
    return false;
  }
  s.path = path;
  s.phase = Phase::kWaiting;
  s.outcome = GameReplayOutcome();
  return true;
}

void GameReplayEndProgram(bool end) { S().end_program = end; }

const GameReplayOutcome& GameReplayResult() { return S().outcome; }

const replay::Replay* GameReplayPlayed() {
  const State& s = S();
  return s.phase == Phase::kIdle || s.phase == Phase::kRecording ? nullptr : &s.played;
}

bool GameReplayWatching() {
  const Phase phase = S().phase;
  return phase == Phase::kWaiting || phase == Phase::kPlaying || phase == Phase::kPlayed;
}

void GameReplayFromArguments(int count, const char* const* args) {
  for (int i = 1; i + 1 < count; ++i) {
    if (std::strcmp(args[i], "--replay") != 0) continue;
    std::string reason;
    if (!GameReplayLoad(args[i + 1], &reason)) {
      Warn(args[i + 1], reason);
      std::exit(1);
    }
    S().watch_keys = true;
    return;
  }
}

void GameReplayOnCreate() {
  if (S().watch_keys) kx_app_watcher = Watch;
  if (!GameReplayWatching()) GameUploadResume();
}
