// The host object: the one owner of the clock, the update schedule, the files and the state
// file, and the gate through which every call into game code passes. KXGame knows nothing of
// the window system; KXGlfwGame (host/glfw_game.h) runs it on GLFW, and tests run it on a
// made-up clock. Depends on the runtime.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "host/frame_log.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/kxstring.h"

// A display mode as the host reports it. Depth, refresh and flags are always 0 here.
class KXDisplayMode : public Object {
 public:
  KXDisplayMode(int w, int h) : width(w), height(h) {}
  int width = 0, height = 0;  // pixels
  int depth = 0, hertz = 0, flags = 0;
};

// Event numbers of the event callbacks.
enum KXEvent {
  kEventKeyDown = 1,
  kEventKeyUp = 2,
  kEventKeyChar = 3,
  kEventMouseDown = 4,
  kEventMouseUp = 5,
  kEventMouseMove = 6,
  kEventTouchDown = 7,
  kEventTouchUp = 8,
  kEventTouchMove = 9,
  kEventAccelerometer = 10,
};

// The program's key codes (int, 1..511). Keyboard keys use the Windows virtual-key numbers
// (host/keys.cpp); mouse buttons, joystick buttons and touches have ranges of their own.
constexpr int kKeyCodes = 512;       // codes 0..511; 0 is no key
constexpr int kKeyMouseFirst = 1;    // mouse button 0, 1, 2 (left, right, middle): codes 1, 2, 3
constexpr int kMouseButtons = 3;     // buttons reported; others are ignored
constexpr int kKeyJoyFirst = 256;    // joystick port j button b: 256 + 32j + b
constexpr int kKeyTouchFirst = 384;  // touch f: 384 + f
constexpr int kKeyBack = 416;        // the system's back button
constexpr int kKeyClose = 432;       // the window's close button (down, then up)
constexpr int kJoyPorts = 4;         // joysticks polled, ports 0..3
constexpr int kJoyButtons = 32;      // program buttons per joystick
constexpr int kTouches = 32;         // touches 0..31

// The game side of the host callbacks. Each operation does nothing here; the app's delegate
// overrides all ten.
class KXGameDelegate : public Object {
 public:
  virtual void StartGame() {}
  virtual void SuspendGame() {}
  virtual void ResumeGame() {}
  virtual void UpdateGame() {}
  virtual void RenderGame() {}
  virtual void KeyEvent(int /*event*/, int /*data*/) {}
  virtual void MouseEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
  virtual void TouchEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
  virtual void MotionEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/, float /*z*/) {}
  virtual void DiscardGraphics() {}
};

class KXDecodeAhead;
struct KXDecodedFile;
enum class KXDataKind;

class KXGame {
 public:
  static KXGame* _game;  // the one host object, set by its constructor

  KXGame();
  KXGame(const KXGame&) = delete;
  KXGame& operator=(const KXGame&) = delete;
  virtual ~KXGame();

  // [SECTION] Settings and queries
  virtual void SetDelegate(KXGameDelegate* delegate) { _delegate = delegate; }
  virtual KXGameDelegate* Delegate() { return _delegate; }
  virtual void SetKeyboardEnabled(bool enabled) { _keyboardEnabled = enabled; }
  virtual bool KeyboardEnabled() { return _keyboardEnabled; }
  // Updates per second; 0 runs one update per rendered frame. Any call restarts the schedule.
  virtual void SetUpdateRate(int hertz);
  virtual int UpdateRate() { return _updateRate; }
  virtual bool Started() { return _started; }
  virtual bool Suspended() { return _suspended; }
  virtual int Millisecs() { return 0; }

  // [SECTION] Files, state and date (host/files.cpp)
  // Fills date[0..6] (as far as the array reaches) with year, month, day, hour, minute,
  // second and 0, in local time.
  virtual void GetDate(Array<int> date);
  // Replaces the state file; 0 on success, -1 when it cannot be created, -2 on a short write.
  // A failure is reported on standard error ("slingward: ./.tandemstate: not saved: " and the
  // reason), once for as long as the same failure lasts.
  virtual int SaveState(String state);
  // The state file's text; empty when there is none or it cannot be read (said on standard
  // error). Of a file over 16 MiB only the first 16 MiB are read.
  virtual String LoadState();
  virtual String LoadString(String path);

  // [SECTION] Devices (the window system overrides these)
  virtual int CountJoysticks(bool /*update*/) { return 0; }
  virtual bool PollJoystick(int /*port*/, Array<float> /*joyx*/, Array<float> /*joyy*/,
                            Array<float> /*joyz*/, Array<bool> /*buttons*/) {
    return false;
  }
  virtual void OpenUrl(String /*url*/) {}
  virtual void SetMouseVisible(bool /*visible*/) {}
  virtual int GetDeviceWidth() { return 0; }
  virtual int GetDeviceHeight() { return 0; }
  virtual void SetDeviceWindow(int /*width*/, int /*height*/, int /*flags*/) {}
  virtual Array<KXDisplayMode*> GetDisplayModes() { return Array<KXDisplayMode*>(); }
  virtual KXDisplayMode* GetDesktopMode() { return nullptr; }
  virtual void SetSwapInterval(int /*interval*/) {}
  virtual String PathToFilePath(String path) { return path; }
  // The file at a program path opened with a C mode ("rb" or "wb"); null when it cannot be.
  virtual FILE* OpenFile(String path, String mode);
  // The whole file in one malloc'ed buffer that the caller frees; null when it cannot be read.
  virtual unsigned char* LoadData(String path, int* length);
  virtual unsigned char* LoadImageData(String /*path*/, int* /*width*/, int* /*height*/,
                                       int* /*depth*/) {
    return nullptr;
  }
  // A sound file decoded to one malloc'ed block of interleaved PCM that the caller frees:
  // length in sample frames, channels, format = bytes per sample, hertz = frames per second.
  // Null here; the GLFW host decodes WAV and Ogg files.
  virtual unsigned char* LoadAudioData(String /*path*/, int* /*length*/, int* /*channels*/,
                                       int* /*format*/, int* /*hertz*/) {
    return nullptr;
  }
  // Starts decoding the image or sound file at a program path on a worker thread, so that its
  // LoadImageData or LoadAudioData later takes the result without decoding it then. The result
  // is the same either way; a file never loaded is decoded for nothing. Paths that name no
  // file, and sound names that are neither ".wav" nor ".ogg", are left to the load.
  virtual void PreloadImageData(String path);
  virtual void PreloadAudioData(String path);

  // [SECTION] Ending and collecting
  // Reports an uncaught exception and exits with status -1.
  [[noreturn]] virtual void Die(ThrowableObject* ex);
  // Marks the delegate and runs one collection step.
  virtual void gc_collect();

  // [SECTION] The callback gate
  // Each forwards to the delegate's operation of the same name when its guard allows, turns
  // an escaping ThrowableObject into Die, and runs one collection step afterwards.
  virtual void StartGame();
  virtual void SuspendGame();
  virtual void ResumeGame();
  virtual void UpdateGame();
  virtual void RenderGame();
  virtual void KeyEvent(int event, int data);
  virtual void MouseEvent(int event, int data, float x, float y);
  virtual void TouchEvent(int event, int data, float x, float y);
  virtual void MotionEvent(int event, int data, float x, float y, float z);
  virtual void DiscardGraphics();

  // [SECTION] The loop's schedule
  // One pass of the loop: render, swap the buffers, then RunDueUpdates.
  void RunPass();
  // The part of one loop pass that follows the buffer swap: sleeps until the next update is
  // due, handles events and focus, then runs the due updates (at most four; a longer backlog
  // is dropped and the schedule restarts from the current time).
  void RunDueUpdates();
  // Polls (or, while suspended, waits for) events, then suspends on focus loss and resumes
  // on focus gain. A window that was never seen focused does not suspend.
  void UpdateEvents();
  // The focus half of UpdateEvents: suspends when a window once seen focused has lost the
  // focus, resumes (with a fresh schedule) when it has it again.
  void FollowFocus();

  // [SECTION] The frame-time log (host/frame_log.h)
  // Each loop pass from now on writes its line to `log`; null ends the log (and flushes it).
  void SetFrameLog(std::unique_ptr<KXFrameLog> log) { _frameLog = std::move(log); }
  KXFrameLog* FrameLog() { return _frameLog.get(); }

 protected:
  // What the schedule needs from the platform. The base has no clock and no events.
  virtual double GetTime() { return 0; }     // seconds since the clock started
  virtual void Sleep(double /*seconds*/) {}  // whole milliseconds, truncated
  virtual void PollEvents(bool /*wait*/) {}  // wait: block until at least one event
  virtual bool WindowFocused() { return true; }
  virtual void SwapBuffers() {}  // shows the frame just rendered

  // What the hosts' LoadImageData and LoadAudioData do (host/files.cpp): the file's
  // preloaded result when there is one, else the file decoded now. A file that is missing,
  // refused or undecodable gives null and one line on standard error naming it and why (as
  // does sound in a layout that cannot play, which is still returned).
  unsigned char* ReadImageData(String path, int* width, int* height, int* depth);
  unsigned char* ReadAudioData(String path, int* length, int* channels, int* format, int* hertz);

  KXGameDelegate* _delegate = nullptr;  // not collected through here: gc_collect marks it
  bool _keyboardEnabled = false;
  int _updateRate = 0;       // requested updates per second; 0 = one per rendered frame
  bool _started = false;     // StartGame has run
  bool _suspended = false;   // focus lost: no updates, events are waited for
  bool _focus = true;        // the window has been seen focused since it was created
  double _updatePeriod = 0;  // seconds per update, 1 / _updateRate
  double _nextUpdate = 0;    // clock time the next update is due; 0 = not scheduled
  int _gateDepth = 0;        // gate calls in progress, counting calls made from inside one
  std::unique_ptr<KXFrameLog> _frameLog;  // null: no log, and no clock readings for one

 private:
  // The preloaded result for a program path, or a decode of the file now.
  KXDecodedFile Decode(const String& path, KXDataKind kind);
  // Queues the file at a program path on the decode-ahead worker, made when first needed.
  void Preload(const String& path, KXDataKind kind);
  // The updates of RunDueUpdates, once the events are in.
  void RunUpdates();
  // Tells the frame log, when there is one, that the pass has reached `mark`.
  void MarkPass(KXFrameLog::Mark mark) {
    if (_frameLog) _frameLog->Reach(mark, GetTime());
  }

  std::unique_ptr<KXDecodeAhead> _decodeAhead;  // made by the first preload
  std::string _saveProblem;  // why the last save failed, as reported; empty after a success
  // Runs one delegate call inside the gate's handler, then a collection step.
  template <class Call>
  void Gate(Call call);
};

// Turns a bare asset name into a data path: names with a scheme or drive ("x:/..."), and
// names starting with "./" or "/", are kept; anything else gets "tandem://data/" in front.
String kx_data_FixDataPath(String path);
// Maps a program path to a file path, given the executable's directory: "tandem://data/",
// "tandem://internal/" and "tandem://external/" name folders beside the executable, any
// other "tandem:" path maps to "" (which opens nothing), and other paths are kept.
String KXMapFilePath(const String& path, const String& app_dir);
// File names are bytes, the program's strings UTF-16 units. A name's well-formed UTF-8 decodes
// as text, and each other byte b becomes the lone unit 0xDC00 + b, so that KXFileNameBytes
// gives back exactly the bytes the system gave (a folder named in Latin-1 still opens).
String KXFileNameString(const std::string& bytes);
// The file name a string stands for: UTF-8, with units 0xDC80..0xDCFF as the bytes they keep.
std::string KXFileNameBytes(const String& name);
// The running executable's folder without a trailing '/', as KXFileNameString decodes it;
// empty when the system does not say.
String KXExecutableFolder();
// Reads the rest of an open regular file into one malloc'ed block of its size, counts it as
// external bytes, and closes the file; null (file closed) for a null file or anything but a
// regular file. Touches no host state and no strings, so worker threads may use it too.
unsigned char* KXReadFile(FILE* file, int* length);
// Decodes the rest of an open PNG file (host/data_files.h has the rules) into rows of
// `depth`-byte pixels, top row first, in one malloc'ed buffer the caller frees; reports the
// bytes to the collector as external and closes the file. Null for a null file or one that
// does not decode.
unsigned char* KXDecodeImageFile(FILE* file, int* width, int* height, int* depth);
// The next four bytes as a little-endian int; -1 when fewer than four remain.
int readInt(FILE* file);
