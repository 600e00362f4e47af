// The host on GLFW: the window and its OpenGL context, the main loop, the GLFW clock and
// events, input callbacks, the executable's data folder, and the program entry.
// Depends on KXGame and GLFW.
#pragma once

#include "host/game.h"

struct GLFWwindow;
struct KXJoyState;

// Counts window creations. Each new window brings a new OpenGL context, so textures made
// under an older value must be made again, unless the new context shares the old one's
// objects (glfwGraphicsSharedSince).
extern int glfwGraphicsSeq;
// The glfwGraphicsSeq of the oldest context whose objects (textures) the current context still
// shares: a texture made under any value from this one to glfwGraphicsSeq still exists. A
// window that replaces another shares its context's objects, so the textures outlive the
// change; a context that shares nothing sets this to its own value.
extern int glfwGraphicsSharedSince;

// Window flags of SetDeviceWindow.
enum KXWindowFlag {
  kWindowFullscreen = 1,  // full screen at the requested size; otherwise a centred window
  kWindowResizable = 2,
  kWindowDecorated = 4,
  kWindowFloating = 8,
  kWindowDepthBuffer = 16,  // a 32-bit depth buffer
  kWindowSingleBuffer = 32,
  kWindowSecondMonitor = 64,  // full screen on the second monitor when there is one
};

// The window's size when a new one is asked for at a size of nothing before any window existed.
constexpr int kFallbackWindowWidth = 640;
constexpr int kFallbackWindowHeight = 480;

// The window icon's sizes in pixels: "data/icon/<side>.png", RGBA, each shown by the desktop
// wherever it fits best (title bar, task switcher, panel).
inline constexpr int kWindowIconSizes[] = {32, 48, 64, 128};

// Sets GLFW's window hints for a window of the given flags: 8-bit RGB without alpha or stencil,
// a depth buffer only when asked, double-buffered unless asked otherwise, and shown at creation
// only when full screen (a window is placed first and then shown).
void KXSetWindowHints(int flags);

class KXGlfwGame : public KXGame {
 public:
  static KXGlfwGame* _glfwGame;  // the one GLFW host, set by its constructor

  // GLFW must be initialised; the desktop mode is read from the primary monitor now.
  KXGlfwGame();
  ~KXGlfwGame() override;

  int Millisecs() override;
  void OpenUrl(String url) override;
  void SetMouseVisible(bool visible) override;
  int GetDeviceWidth() override { return _width; }
  int GetDeviceHeight() override { return _height; }
  // Replaces the window (see KXWindowFlag); keys and mouse buttons held in the old window are
  // released first. A width or height of 0 or less keeps the current window's size.
  // The new window's context shares the old one's textures, unless sharing was turned off
  // (SetShareContexts) or the driver refuses it.
  void SetDeviceWindow(int width, int height, int flags) override;
  // Whether a new window's context shares the replaced one's objects; on unless turned off
  // (tests turn it off to replace a context with one that shares nothing).
  void SetShareContexts(bool share) { _shareContexts = share; }
  Array<KXDisplayMode*> GetDisplayModes() override;
  KXDisplayMode* GetDesktopMode() override;
  void SetSwapInterval(int interval) override;
  String PathToFilePath(String path) override;

  // Joysticks (host/joystick.cpp). Ports are the first four present GLFW ids, fixed by the
  // first scan. A poll fills joyx, joyy, joyz (2 each) and buttons (32) from the port's
  // device; false, with the arrays untouched, when the port has no joystick or the device
  // gives no state.
  int CountJoysticks(bool update) override;
  bool PollJoystick(int port, Array<float> joyx, Array<float> joyy, Array<float> joyz,
                    Array<bool> buttons) override;

  // A PNG file decoded to pixels (host/data_files.h has the rules); null, with a line on
  // standard error, for a file that cannot be used.
  unsigned char* LoadImageData(String path, int* width, int* height, int* depth) override;
  // A ".wav" (PCM) or ".ogg" (Vorbis) file decoded whole, chosen by the path's extension in
  // any letter case; null, with a line on standard error, for other names and for files that
  // cannot be used. The block's bytes are counted as the collector's external bytes.
  unsigned char* LoadAudioData(String path, int* length, int* channels, int* format,
                               int* hertz) override;

  // Opens the first window, starts the game and loops until the window is flagged to close.
  // With SLINGWARD_FRAME_LOG set, each pass is logged to that file (host/frame_log.h).
  void Run();
  double GetTime() override;
  void Sleep(double seconds) override;

  // The program's key code for a GLFW key, 0 for keys the program ignores.
  static int TransKey(int key);
  // The character a key code types by itself (control and navigation keys), or 0.
  static int KeyToChar(int code);

  // GLFW callbacks of every window.
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void OnChar(GLFWwindow* window, unsigned int codepoint);
  static void OnMouseButton(GLFWwindow* window, int button, int action, int mods);
  static void OnCursorPos(GLFWwindow* window, double x, double y);
  // The close button: a key-down and key-up of the close code; the game decides what follows.
  static void OnWindowClose(GLFWwindow* window);
  static void OnWindowSize(GLFWwindow* window, int width, int height);

 protected:
  void PollEvents(bool wait) override;
  bool WindowFocused() override;
  void SwapBuffers() override;
  // What the joystick ports need from GLFW: whether an id has a device, and its state in the
  // program's layout (false when it gives none).
  virtual bool JoystickPresent(int id);
  virtual bool ReadJoystick(int id, KXJoyState* state);
  void ScanJoysticks();
  // Gives the window the program's icon at every size the data folder has
  // (kWindowIconSizes); the files are decoded on the first call.
  void SetWindowIcon();

  int _desktopMode[6] = {};  // width, height, red, green, blue bits, refresh rate
  GLFWwindow* _window = nullptr;
  int _width = 0, _height = 0;  // pixels: as requested, then as the size callback reports
  int _swapInterval = 1;        // negative: leave the driver's setting alone
  String _appDir;               // the executable's folder, without a trailing '/'
  int _joyIds[kJoyPorts] = {};  // GLFW joystick ids of ports 0..3
  int _joyCount = 0;            // ports in use: the first _joyCount entries of _joyIds
  bool _joysScanned = false;    // the ports have been chosen
  bool _shareContexts = true;   // a new window's context shares the old one's objects
};

// The program's host; holds the process entry.
class KXTandemGame : public KXGlfwGame {
 public:
  // Starts GLFW and the runtime, runs the loop when the game installed a delegate, and
  // returns when the loop ends. Start-up failures exit with status -1.
  static int Main(int argc, const char** argv);
};

// The runtime start: signal handlers, locale, collector, module globals, the game object.
int kx_std_main(int argc, const char** argv);
// Gives every module global its initial value, and creates the game object. Both are defined
// by the program.
void kxInit();
void kxMain();

// The command line, stored at start.
extern int argc;
extern const char** argv;

void onGlfwError(int err, const char* msg);
void sighandler(int sig);
