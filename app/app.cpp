// The app object, its delegate in the host, and the app module's functions.
#include "app/app.h"

#include "app/tape.h"
#include "audio/sound.h"
#include "runtime/error.h"

gc_global<c_App*> kx_app__app;
gc_global<c_GameDelegate*> kx_app__delegate;
KXGame* kx_app__game = nullptr;
int kx_app__devWidth = 0, kx_app__devHeight = 0;
gc_global<Array<c_DisplayMode*>> kx_app__displayModes;
gc_global<c_DisplayMode*> kx_app__desktopMode;
int kx_app__updateRate = 0;
void (*kx_app_watcher)(int event, int code) = nullptr;

void kx_app_Init() {
  kx_app__app = nullptr;
  kx_app__delegate = nullptr;
  // Every module function below and c_App::m_new reach the host through this pointer, so Init has
  // to run before any of them.
  kx_app__game = KXGame::_game;
  kx_app__devWidth = 0;
  kx_app__devHeight = 0;
  kx_app__displayModes = Array<c_DisplayMode*>();
  kx_app__desktopMode = nullptr;
  kx_app__updateRate = 0;
}

// [SECTION] Display modes

c_DisplayMode* c_DisplayMode::m_new(int width, int height) {
  m_width = width;
  m_height = height;
  return this;
}

void kx_app_EnumDisplayModes() {
  const Array<KXDisplayMode*> modes = kx_app__game->GetDisplayModes();
  c_IntMap* seen = gc_new<c_IntMap>()->m_new();
  c_Stack* distinct = gc_new<c_Stack>()->m_new();
  for (KXDisplayMode* mode : modes) {
    // Width goes in the high 16 bits and height in the low 16, so 1920x1080 gives 1920 << 16 |
    // 1080 = 125830200; host modes that share a width and height collapse to the first one seen.
    const int key = mode->width << 16 | mode->height;
    if (seen->p_Contains(key)) continue;
    c_DisplayMode* size = gc_new<c_DisplayMode>()->m_new(mode->width, mode->height);
    seen->p_Insert(key, size);
    distinct->p_Push(size);
  }
  // The stack is filled in host order, so the array keeps each size at its first occurrence.
  kx_app__displayModes = distinct->p_ToArray();
  KXDisplayMode* desktop = kx_app__game->GetDesktopMode();
  // Without a desktop mode from the host, the desktop falls back to the window size game code last
  // saw; StartGame validates the window just before this, so that size is the host's.
  kx_app__desktopMode = desktop
                            ? gc_new<c_DisplayMode>()->m_new(desktop->width, desktop->height)
                            : gc_new<c_DisplayMode>()->m_new(kx_app__devWidth, kx_app__devHeight);
}

c_DisplayMode* kx_app_DesktopMode() { return kx_app__desktopMode; }

// [SECTION] The app

c_App* c_App::m_new() {
  if (kx_app__app) kxFail(kxMessage::AppAlreadyCreated);
  // The app becomes the global before the delegate is installed, so a callback reaching the
  // delegate finds kx_app__app set.
  kx_app__app = this;
  kx_app__delegate = gc_new<c_GameDelegate>()->m_new();
  kx_app__game->SetDelegate(kx_app__delegate);
  return this;
}

// kx_app_EndApp never returns, so no value is returned here or in p_OnBack.
int c_App::p_OnClose() { kx_app_EndApp(); }

int c_App::p_OnBack() { kx_app_EndApp(); }

// [SECTION] The delegate

void c_GameDelegate::mark() {
  // The delegate is reached through kx_app__delegate, and marking its three devices here keeps
  // them alive while the delegate holds them.
  gc_mark_q(m_graphics.get());
  gc_mark_q(m_audio.get());
  gc_mark_q(m_input.get());
}

// Devices are made and installed first, then the window size and display modes are read, and
// p_OnCreate comes last, so the game's creation code finds input, graphics, audio and the window
// size ready.
void c_GameDelegate::StartGame() {
  m_graphics = kx_graphics_CreateDevice();
  kx_graphics_SetGraphicsDevice(m_graphics);
  kx_graphics_SetFont(nullptr, 32);
  m_audio = gc_new<gxtkAudio>();
  kx_audio_device = m_audio;
  m_input = gc_new<c_InputDevice>()->m_new();
  kx_input_SetInputDevice(m_input);
  kx_app_ValidateDeviceWindow(false);
  kx_app_EnumDisplayModes();
  kx_app__app->p_OnCreate();
}

// While a replay plays back, the host's own events do not reach game code: the replay's do, each
// before the update it was recorded before. A suspend or resume of the watching window still
// pauses and resumes the sound.

void c_GameDelegate::SuspendGame() {
  if (kx_app_tape.Playing()) {
    m_audio->Suspend();
    return;
  }
  // The suspend is noted and then goes through Suspend, the same path Deliver takes when the
  // replay plays back.
  kx_app_tape.Note({0, replay::kEventSuspend});
  Suspend();
}

void c_GameDelegate::ResumeGame() {
  if (kx_app_tape.Playing()) {
    m_audio->Resume();
    return;
  }
  kx_app_tape.Note({0, replay::kEventResume});
  Resume();
}

void c_GameDelegate::UpdateGame() {
  // PlayGap has to come before BeginUpdate: its owed renders raise the tape's render count, which
  // BeginUpdate then checks against the recorded count, and its events reach input before this
  // update polls and reads it.
  if (kx_app_tape.Playing()) PlayGap();
  kx_app_tape.BeginUpdate();
  kx_app_ValidateDeviceWindow(true);
  // Input is bracketed around the app's update: joysticks are polled before it, and hits and
  // characters are cleared after it, so each hit is seen in exactly one update.
  m_input->p_BeginUpdate();
  kx_app__app->p_OnUpdate();
  m_input->p_EndUpdate();
  kx_app_tape.EndUpdate();
  // Music streams through a short queue of buffers: each update tops it up.
  if (m_audio) m_audio->StreamMusic();
}

void c_GameDelegate::RenderGame() {
  // While recording this counts the render; while playing, only renders the replay still owes
  // before the next update are drawn and the rest of the host's are skipped.
  if (kx_app_tape.TakeRender()) Render();
}

void c_GameDelegate::DiscardGraphics() { m_graphics->DiscardGraphics(); }

void c_GameDelegate::KeyEvent(int event, int data) {
  // The watcher sees key events first; while it is set, or while a replay plays, nothing is noted
  // or passed to game code.
  if (kx_app_watcher) kx_app_watcher(event, data);
  if (kx_app_tape.Playing() || kx_app_watcher) return;
  // Note stamps the event with the current update and whether it arrived inside one.
  kx_app_tape.Note({0, replay::kEventKey, event, data});
  Key(event, data);
}

void c_GameDelegate::MouseEvent(int event, int data, float x, float y) {
  if (kx_app_tape.Playing() || kx_app_watcher) return;
  kx_app_tape.Note({0, replay::kEventMouse, event, data, x, y});
  m_input->p_MouseEvent(event, data, x, y);
}

void c_GameDelegate::TouchEvent(int event, int data, float x, float y) {
  if (kx_app_tape.Playing() || kx_app_watcher) return;
  kx_app_tape.Note({0, replay::kEventTouch, event, data, x, y});
  m_input->p_TouchEvent(event, data, x, y);
}

void c_GameDelegate::MotionEvent(int event, int data, float x, float y, float z) {
  if (kx_app_tape.Playing() || kx_app_watcher) return;
  kx_app_tape.Note({0, replay::kEventMotion, event, data, x, y, z});
  m_input->p_MotionEvent(event, data, x, y, z);
}

void c_GameDelegate::Suspend() { m_audio->Suspend(); }

void c_GameDelegate::Resume() {
  m_audio->Resume();
  // Only a resume calls the app; a suspend just pauses the sound.
  kx_app__app->p_OnResume();
}

void c_GameDelegate::Render() {
  kx_app_ValidateDeviceWindow(true);
  // The device's BeginRender gives 1 (draw) here; 0 would skip the drawing module and 2 the
  // app's render.
  const int mode = m_graphics->BeginRender();
  if (mode != 0) kx_graphics_BeginRender();
  if (mode != 2) kx_app__app->p_OnRender();
  if (mode != 0) kx_graphics_EndRender();
  m_graphics->EndRender();
}

void c_GameDelegate::Key(int event, int data) {
  m_input->p_KeyEvent(event, data);
  // Close and back act on key down only, so their release does not end the program a second time.
  if (event != kEventKeyDown) return;
  if (data == KEY_CLOSE) {
    kx_app__app->p_OnClose();
  } else if (data == KEY_BACK) {
    kx_app__app->p_OnBack();
  }
}

void c_GameDelegate::PlayGap() {
  // The owed count is taken once; each OwedRender raises the tape's count, e.g. 3 recorded with 1
  // already drawn gives 2 more renders.
  for (int owed = kx_app_tape.RendersOwed(); owed > 0; --owed) {
    kx_app_tape.OwedRender();
    Render();
  }
  while (const replay::Event* e = kx_app_tape.NextEvent()) Deliver(*e);
}

void c_GameDelegate::PlayDuring() {
  while (const replay::Event* e = kx_app_tape.NextDuring()) Deliver(*e);
}

// Kinds other than these are ignored; keys go through Key so that close and back end the program
// as they did when recorded.
void c_GameDelegate::Deliver(const replay::Event& e) {
  switch (e.kind) {
    case replay::kEventKey:
      Key(e.a, e.b);
      break;
    case replay::kEventMouse:
      m_input->p_MouseEvent(e.a, e.b, e.x, e.y);
      break;
    case replay::kEventTouch:
      m_input->p_TouchEvent(e.a, e.b, e.x, e.y);
      break;
    case replay::kEventMotion:
      m_input->p_MotionEvent(e.a, e.b, e.x, e.y, e.z);
      break;
    case replay::kEventSuspend:
      Suspend();
      break;
    case replay::kEventResume:
      Resume();
      break;
  }
}

// [SECTION] Module functions

void kx_app_SetUpdateRate(int hertz) {
  kx_app__updateRate = hertz;
  kx_app__game->SetUpdateRate(hertz);
}

int kx_app_Millisecs() { return kx_app_tape.Clock(kx_app__game); }

int kx_app_HostMillisecs() { return kx_app__game->Millisecs(); }

int kx_app_DeviceWidth() { return kx_app__devWidth; }

int kx_app_DeviceHeight() { return kx_app__devHeight; }

void kx_app_SetDeviceWindow(int width, int height, int flags) {
  // A replay's window sizes are its own: the one it plays in is left alone, and what the host
  // delivered when the recorded game's window changed comes here instead.
  if (kx_app_tape.Playing()) {
    // Instead of resizing, the events recorded inside this update after the window request are
    // delivered here.
    kx_app__delegate->PlayDuring();
  } else {
    kx_app__game->SetDeviceWindow(width, height, flags);
  }
  // While playing, this reads the size from the replay, not the host.
  kx_app_ValidateDeviceWindow(false);
}

void kx_app_ValidateDeviceWindow(bool /*notify*/) {
  int width, height;
  // Window gives the recorded size while playing and the host's otherwise, recording it as it
  // goes.
  kx_app_tape.Window(kx_app__game, &width, &height);
  if (width != kx_app__devWidth || height != kx_app__devHeight) {
    kx_app__devWidth = width;
    kx_app__devHeight = height;
  }
}

void kx_app_GetDate(Array<int> date) { kx_app_tape.Date(kx_app__game, date); }

Array<int> kx_app_GetDate2() {
  // The tape fills at most 7 entries, so a 7-entry array takes them all.
  Array<int> date(7);
  kx_app_tape.Date(kx_app__game, date);
  return date;
}

String kx_app_LoadState() { return kx_app__game->LoadState(); }

void kx_app_SaveState(String state) {
  // A replay played back changes nothing the player keeps.
  if (!kx_app_tape.Playing()) kx_app__game->SaveState(state);
}

void kx_app_EndApp() { kxError(String()); }
