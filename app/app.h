// The application layer: the app base class that the game extends, the delegate that turns
// host callbacks into device work and app calls, display modes, and the app module's
// functions through which game code reaches the host. Depends on the host and the devices.
#pragma once

#include "app/input.h"
#include "audio/mixer.h"
#include "graphics/graphics.h"
#include "host/game.h"
#include "replay/replay.h"
#include "runtime/containers.h"

// A full-screen size offered by the monitor.
class c_DisplayMode : public Object {
 public:
  int m_width = 0, m_height = 0;  // pixels

  c_DisplayMode* m_new(int width, int height);
  c_DisplayMode* m_new2() { return this; }
  int p_Width() const { return m_width; }
  int p_Height() const { return m_height; }
};

// A stack of display modes.
class c_Stack : public Stack<c_DisplayMode*> {
 public:
  c_Stack* m_new() {
    Init(Array<c_DisplayMode*>());
    return this;
  }
  c_Stack* m_new2(const Array<c_DisplayMode*>& values) {
    Init(values);
    return this;
  }
  void p_Push(c_DisplayMode* value) { Push(value); }
  void p_Push2(const Array<c_DisplayMode*>& values, int offset, int count) {
    PushRange(values, offset, count);
  }
  void p_Push3(const Array<c_DisplayMode*>& values, int offset) { PushRest(values, offset); }
  Array<c_DisplayMode*> p_ToArray() const { return ToArray(); }
};

// Display modes by an int key.
using c_Node = MapNode<c_DisplayMode*>;
using c_Map = Map<c_DisplayMode*>;
using c_IntMap = IntMap<c_DisplayMode*>;

// The application. The game derives from it and overrides the four p_On operations.
class c_App : public Object {
 public:
  // Becomes the one app and installs a new delegate in the host; a second app is an error.
  c_App* m_new();

  virtual int p_OnCreate() { return 0; }
  virtual int p_OnResume() { return 0; }
  virtual int p_OnUpdate() { return 0; }
  virtual int p_OnRender() { return 0; }
  // The window's close button and the back key end the program.
  int p_OnClose();
  int p_OnBack();
};

// The host's delegate: each host callback becomes device work and a call to the app.
class c_GameDelegate : public KXGameDelegate {
 public:
  gc_ref<gxtkGraphics> m_graphics;  // the renderer device, made by StartGame
  gc_ref<gxtkAudio> m_audio;        // the mixer, made by StartGame
  gc_ref<c_InputDevice> m_input;    // the polled input state, made by StartGame

  c_GameDelegate* m_new() { return this; }
  void mark() override;

  void StartGame() override;
  void SuspendGame() override;
  void ResumeGame() override;
  void UpdateGame() override;
  void RenderGame() override;
  void KeyEvent(int event, int data) override;
  void MouseEvent(int event, int data, float x, float y) override;
  void TouchEvent(int event, int data, float x, float y) override;
  void MotionEvent(int event, int data, float x, float y, float z) override;
  void DiscardGraphics() override;
  // While a replay plays: the events it holds from within the running update (a new window's
  // releases), where game code has just asked for the new window.
  void PlayDuring();

 private:
  // What the callbacks do once they reach game code, whether from the host or from a replay.
  void Suspend();
  void Resume();
  void Render();
  void Key(int event, int data);
  // While a replay plays: the renders and events it holds before the coming update.
  void PlayGap();
  // Delivers one recorded event.
  void Deliver(const replay::Event& e);
};

// Key codes that ask the program to end.
constexpr int KEY_BACK = kKeyBack;
constexpr int KEY_CLOSE = kKeyClose;

// [SECTION] Module globals (roots where they hold objects)
extern gc_global<c_App*> kx_app__app;                // the one app
extern gc_global<c_GameDelegate*> kx_app__delegate;  // installed in the host
extern KXGame* kx_app__game;                         // the host
extern int kx_app__devWidth, kx_app__devHeight;      // window size as game code last saw it
extern gc_global<Array<c_DisplayMode*>> kx_app__displayModes;  // distinct full-screen sizes
extern gc_global<c_DisplayMode*> kx_app__desktopMode;
extern int kx_app__updateRate;  // as last requested here
// Set while the program watches a replay: the host's key events go here and no event of the
// host reaches game code, so that watching can end on Escape or the close button.
extern void (*kx_app_watcher)(int event, int code);

// Gives the module's globals their initial values.
void kx_app_Init();

// [SECTION] Module functions
void kx_app_SetUpdateRate(int hertz);
// The host clock as game code sees it: recorded for a replay, or given back from one.
int kx_app_Millisecs();
// The host clock itself, for what lies outside a game's replay (the score exchange's timeout).
int kx_app_HostMillisecs();
int kx_app_DeviceWidth();
int kx_app_DeviceHeight();
void kx_app_SetDeviceWindow(int width, int height, int flags);
// Takes the host's window size as the size game code sees; the flag changes nothing.
void kx_app_ValidateDeviceWindow(bool notify);
c_DisplayMode* kx_app_DesktopMode();
// Rebuilds the list of distinct full-screen sizes (first occurrence wins) and the desktop.
void kx_app_EnumDisplayModes();
void kx_app_GetDate(Array<int> date);
Array<int> kx_app_GetDate2();
String kx_app_LoadState();
void kx_app_SaveState(String state);
// Ends the program with status 0.
[[noreturn]] void kx_app_EndApp();
