// The framework's per-update step and the control table: frame counting, hot keys, the clear
// colour's easing, the pointer table and pointer pad, the keyboard and joypad rows of the
// control table, and the small queries menus and the game use on them. Reads the input
// module's snapshot of this update; allocates nothing.
//
// [SECTION] Constants and source tables
// [SECTION] The control table
// [SECTION] The per-update step
// [SECTION] Queries and switches
#include "kova/controls.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/input.h"
#include "host/glfw_game.h"
#include "kova/sfx.h"

bool KovaKeyPressed(int code) { return kx_input_KeyDown(code) || kx_input_KeyHit(code) > 0; }

// [SECTION] Constants and source tables

namespace {

constexpr int kGameModePlaying = 10;      // the game mode of a frame of play (pause allowed)
constexpr int kMenuCursorResume = 1;      // the pause screen's middle icon
constexpr int kFrameRateWindowMs = 1000;  // the frame-rate count covers at least this long

constexpr float kStickRamp = 0.4f;    // stick deflection a held direction key adds per update
constexpr float kStickDecay = 0.25f;  // deflection lost per update with nothing held
constexpr float kDeadZone = 0.3f;     // stick deflection below which a stick reads as centred
constexpr int kLeftStick = 0;         // stick index of the input module's joystick axes
constexpr int kRightStick = 1;

constexpr float kPadReach = 64;  // units of drag from the anchor that give full deflection
constexpr int kPadPull = 8;      // units per update the anchor follows a longer drag

constexpr float kClearEasing = 1.0f / 16;  // share of the distance to its target per update

// Pointer positions are held within this many units of the origin (far beyond any screen), so
// the pointer tracking's integer arithmetic cannot overflow whatever the window reports.
constexpr float kPointerLimit = 1e6f;

constexpr int kWindowedWidth = 640;  // the window full screen returns to, pixels
constexpr int kWindowedHeight = 480;

// One source of a control: a key, or a joypad button, that sets the control to 1 while down.
struct Source {
  int code;  // key code (keyboard) or program button (joypad)
  int control;
};

constexpr Source kKeyboardSources[] = {
    {kKeyUp, kControlUp},
    {'W', kControlUp},
    {kKeyPad8, kControlUp},
    {kKeyDown, kControlDown},
    {'S', kControlDown},
    {kKeyPad2, kControlDown},
    {kKeyPad5, kControlDown},
    {kKeyLeft, kControlLeft},
    {'A', kControlLeft},
    {kKeyPad4, kControlLeft},
    {kKeyRight, kControlRight},
    {'D', kControlRight},
    {kKeyPad6, kControlRight},
    {'Z', kControlFire},
    {'J', kControlFire},
    {kKeySpace, kControlFire},
    {kKeyEnter, kControlFire},
    {'X', kControlBack},
    {'K', kControlBack},
    {kKeyControl, kControlBack},
    {'C', kControlButton3},
    {'L', kControlButton3},
    {kKeyShift, kControlButton3},
    {'V', kControlButton4},
    {'I', kControlButton4},
    {'B', kControlButton5},
    {'U', kControlButton5},
    {'N', kControlButton6},
    {'O', kControlButton6},
    {kKeyEscape, kControlPause},
    {kKeyGrave, kControlPause},
    {kKeyDelete, kControlPause},
    {kKeyBackspace, kControlPause},
};

constexpr Source kJoypadSources[] = {
    {kPadButton1, kControlFire},        {kPadButton1 + 1, kControlBack},
    {kPadButton1 + 2, kControlButton3}, {kPadButton1 + 3, kControlButton4},
    {kPadButton1 + 4, kControlButton5}, {kPadButton6, kControlButton6},
    {kPadBack, kControlPause},          {kPadStart, kControlPause},
    {kPadGuide, kControlPause},         {kPadUp, kControlUp},
    {kPadDown, kControlDown},           {kPadLeft, kControlLeft},
    {kPadRight, kControlRight},
};

// Controls rebuilt from nothing every update; the left stick (21, 22) carries over.
constexpr int kClearedControls[] = {
    kControlUp,    kControlLeft,    kControlRight,   kControlDown,    kControlFire,
    kControlBack,  kControlButton3, kControlButton4, kControlButton5, kControlButton6,
    kControlPause, kControlRightX,  kControlRightY};

constexpr int kLastJoypadControl = kControlRightY;  // a disabled joypad blanks 0..this

// v moved `step` toward 0, stopping there.
float TowardZero(float v, float step) {
  if (v > 0) return v > step ? v - step : 0;
  return v < -step ? v + step : 0;
}

// The kind of device that last did something; see KovaLastDevice. It describes the person at
// the machine rather than the framework's state, so kx_kova_Init leaves it alone.
KovaDevice last_device = kDeviceKeyboard;

// [SECTION] The control table

// Keys of the control table that type a character: letters, the space bar, the grave accent,
// the numeric pad's digits, Backspace and Delete.
bool TypesACharacter(int code) {
  return (code >= 'A' && code <= 'Z') || code == kKeySpace || code == kKeyGrave ||
         (code >= kKeyPad2 && code <= kKeyPad8) || code == kKeyBackspace || code == kKeyDelete;
}

// Rebuilds row `row`: 0 the keyboard, 1..4 joypads 0..3.
void BuildRow(int row) {
  Array<float>& controls = kx_kova_KOVA_Control;
  const int base = row * kControlsPerRow;
  const int pad = row - 1;
  for (const int c : kClearedControls) controls[base + c] = 0;
  bool used = false;  // a source of this row is held, or a stick is past its dead zone

  // Digital inputs. A key pressed and released again since the last update still counts as
  // held in this one, so a quick tap is never lost.
  if (row == 0) {
    // While a name is typed, the keys that type characters type them and act as nothing else.
    const bool typing = kx_kova_KOVA_OptCred == kOverlayName;
    for (const Source& s : kKeyboardSources) {
      if (typing && TypesACharacter(s.code)) continue;
      if (KovaKeyPressed(s.code)) {
        controls[base + s.control] = 1;
        used = true;
      }
    }
  } else {
    for (const Source& s : kJoypadSources) {
      if (KovaKeyPressed(PadKey(pad, s.code))) {
        controls[base + s.control] = 1;
        used = true;
      }
    }
  }
  const bool up = controls[base + kControlUp] != 0;
  const bool down = controls[base + kControlDown] != 0;
  const bool left = controls[base + kControlLeft] != 0;
  const bool right = controls[base + kControlRight] != 0;

  // Sticks.
  float x = 0, y = 0;
  if (row != 0) {
    const float rx = kx_input_JoyX(kRightStick, pad);
    float ry = kx_input_JoyY(kRightStick, pad);
    if (kx_kova_KOVA_Set[kSetInvertRightY] == 1) ry = -ry;
    if (std::fabs(rx) > kDeadZone || std::fabs(ry) > kDeadZone) {
      controls[base + kControlRightX] = rx;
      controls[base + kControlRightY] = ry;
      used = true;
    }
    x = kx_input_JoyX(kLeftStick, pad);
    y = kx_input_JoyY(kLeftStick, pad);
    if (kx_kova_KOVA_Set[kSetInvertLeftY] == 1) y = -y;
    if (std::fabs(x) < kDeadZone && std::fabs(y) < kDeadZone) x = y = 0;
    if (x != 0 || y != 0) used = true;
  }

  // The left stick: eased by the direction keys, replaced by a real stick.
  float& sx = controls[base + kControlStickX];
  float& sy = controls[base + kControlStickY];
  if (!left && !right && x == 0) sx = TowardZero(sx, kStickDecay);
  if (!up && !down && y == 0) sy = TowardZero(sy, kStickDecay);
  if (left) sx -= kStickRamp;
  if (right) sx += kStickRamp;
  if (up) sy -= kStickRamp;
  if (down) sy += kStickRamp;
  sx = std::clamp(sx, -1.0f, 1.0f);
  sy = std::clamp(sy, -1.0f, 1.0f);
  if (std::fabs(x) >= kDeadZone || std::fabs(y) >= kDeadZone) {
    sx = x;
    sy = y;
  }

  // Directions from the keys or the stick.
  controls[base + kControlUp] = up || y < -kDeadZone;
  controls[base + kControlLeft] = left || x < -kDeadZone;
  controls[base + kControlRight] = right || x > kDeadZone;
  controls[base + kControlDown] = down || y > kDeadZone;

  if (row != 0 && kx_kova_Joy_Disable[pad] == 1) {
    for (int c = 0; c <= kLastJoypadControl; ++c) controls[base + c] = 0;
  } else if (used) {
    last_device = row == 0 ? kDeviceKeyboard : kDeviceJoypad;
  }
}

}  // namespace

int kx_kova_DoControls() {
  for (int row = 0; row < kControlRows; ++row) BuildRow(row);
  if (kx_kova_KOVA_MixControls == 1) {
    // The keyboard also drives the first joypad's row, so one reader sees both.
    Array<float>& controls = kx_kova_KOVA_Control;
    for (int c = 0; c < kControlsPerRow; ++c) controls[kControlsPerRow + c] += controls[c];
    for (const int c : {kControlStickX, kControlStickY}) {
      controls[kControlsPerRow + c] = std::clamp(controls[kControlsPerRow + c], -1.0f, 1.0f);
    }
  }
  return 0;
}

// [SECTION] The per-update step

void KovaCountFrame(int total, int since, int mark, int rate) {
  float* data = kx_kova_KOVA_Data.begin();
  data[total] += 1;
  data[since] += 1;
  const float now = static_cast<float>(kx_app_Millisecs());
  if (std::fabs(now - data[mark]) >= kFrameRateWindowMs) {
    data[rate] = data[since];
    data[since] = 0;
    data[mark] = static_cast<float>(kx_app_Millisecs());
  }
}

namespace {

void ServeHotKeys() {
  if (kx_input_KeyHit(kKeyF1) > 0) {
    kx_kova_KOVA_DebugMode = kx_kova_KOVA_DebugMode == 0;
    kx_kova_KOVA_Set[kSetFrameRate] = kx_kova_KOVA_DebugMode;
  }
  if (kx_input_KeyHit(kKeyF2) > 0) {
    kx_kova_KOVA_ScreenshotMode = kx_kova_KOVA_ScreenshotMode == 0;
    kx_kova_KOVA_Set[kSetScreenshot] = kx_kova_KOVA_ScreenshotMode;
  }
  if (kx_input_KeyHit(kKeyF11) > 0) kx_kova_FullscreenFlip();
  // Ends the program at once, without saving.
  if (kx_input_KeyHit(kKeyF4) > 0) kx_app_EndApp();
}

void EaseClearColour() {
  Array<float>& style = kx_kova_KOVA_DrawStyle;
  for (int i = 0; i < 3; ++i) {
    float& now = style[kStyleBgRed + i];
    now += (style[kStyleBgAimRed + i] - now) * kClearEasing;
  }
}

// A pointer position in virtual units, from window pixels and where the virtual screen's edge
// lies in the window, held within the pointer limit (a NaN reads as the limit's low end rather
// than reaching an integer conversion).
float PointerUnits(float pixels, int edge, float scale) {
  return std::fmin(std::fmax((pixels - float(edge)) / scale, -kPointerLimit), kPointerLimit);
}

void ReadPointers() {
  Array<float>& touch = kx_kova_KOVA_Touch;
  // Before the first render has fitted the screen the scale is 0; pixels stand in for units.
  // With bars beside the picture, positions count from its edge.
  const float scale = kx_kova_KOVA_Scale > 0 ? kx_kova_KOVA_Scale : 1;
  // Like the keys, a button pressed and released again since the last update reads as down in
  // this one, so a click or tap within one update is never lost.
  touch[kTouchPrimary] = KovaKeyPressed(kKeyMouseLeft) ? 1 : 0;
  touch[kTouchPrimary + 1] = PointerUnits(kx_input_MouseX(), kx_kova_PictureX, scale);
  touch[kTouchPrimary + 2] = PointerUnits(kx_input_MouseY(), kx_kova_PictureY, scale);
  touch[0] = 0;
  bool primary_found = false;
  for (int t = 0; t < kTouchSlots; ++t) {
    const int at = t * kTouchStride;
    const bool down = KovaKeyPressed(kKeyTouchFirst + t);
    if (kx_kova_isOuya == 1) {
      // The console reports no usable touch positions.
      touch[at] = 0;
      if (!down) continue;
      touch[at + 1] = touch[at + 2] = kNoPointer;
    } else {
      touch[at] = down ? 1 : 0;
      if (!down) continue;
      touch[at + 1] = PointerUnits(kx_input_TouchX(t), kx_kova_PictureX, scale);
      touch[at + 2] = PointerUnits(kx_input_TouchY(t), kx_kova_PictureY, scale);
    }
    if (!primary_found) {
      primary_found = true;
      touch[kTouchPrimary] = 1;
      touch[kTouchPrimary + 1] = touch[at + 1];
      touch[kTouchPrimary + 2] = touch[at + 2];
    }
  }
  kx_kova_mdAll = static_cast<int>(touch[kTouchPrimary]);
  kx_kova_mx = static_cast<int>(touch[kTouchPrimary + 1]);
  kx_kova_my = static_cast<int>(touch[kTouchPrimary + 2]);
}

// Deflection of a pointer-pad axis; drags past full deflection pull the anchor along.
float PadAxis(int pointer, int& anchor) {
  const float g = (pointer - anchor) / kPadReach;
  if (g < -1) {
    anchor -= kPadPull;
    return -1;
  }
  if (g > 1) {
    anchor += kPadPull;
    return 1;
  }
  return g;
}

void TrackPointer() {
  if (kx_kova_mdAll <= 0) {
    kx_kova_mwx = kx_kova_mwy = kNoPointer;
    kx_kova_mPadcx = kNoPointer;
    kx_kova_mdis[0] = 0;
    return;
  }
  if (kx_kova_mPadcx == kNoPointer) {
    kx_kova_mPadcx = kx_kova_mx;
    kx_kova_mPadcy = kx_kova_my;
  }
  if (kx_kova_mPadcx > kNoPointer && kx_kova_KOVA_AllowMouseControl == 1) {
    kx_kova_mPadx = PadAxis(kx_kova_mx, kx_kova_mPadcx);
    kx_kova_mPady = PadAxis(kx_kova_my, kx_kova_mPadcy);
  }
  if (kx_kova_mwx > kNoPointer) {
    kx_kova_msx = kx_kova_mx - kx_kova_mwx;
    kx_kova_msy = kx_kova_my - kx_kova_mwy;
  }
  kx_kova_mwx = kx_kova_mx;
  kx_kova_mwy = kx_kova_my;
}

}  // namespace

int kx_kova_UpdateWorld() {
  KovaCountFrame(kDataUpdatesTotal, kDataUpdatesSince, kDataUpdateMark, kDataUpdateRate);
  if (kx_kova_KOVA_GameMode != kGameModePlaying) {
    kx_kova_KOVA_Paused = 0;
    kx_kova_KOVA_MenuPos[kMenuPauseCursor] = kMenuCursorResume;
  }
  ServeHotKeys();
  EaseClearColour();
  ReadPointers();
  TrackPointer();
  kx_kova_DoControls();
  if (kx_kova_mdAll > 0) last_device = kDevicePointer;
  KovaApplyMusicVolume();
  KovaEffectsVolume();  // clamped here; effects read it when they play
  return 0;
}

// [SECTION] Queries and switches

float kx_kova_PlayKey(int control, int player) {
  if (control == kControlPauseAlias) control = kControlPause;
  if (control < 0 || control >= kControlsPerRow) return 0;
  const Array<float>& controls = kx_kova_KOVA_Control;
  int row;
  if (player == kPlayerFirst) {
    row = kx_kova_KOVA_MixControls == 1 ? 1 : 0;
  } else if (player == kPlayerKeyboard) {
    row = 0;
  } else if (player >= 0 && player < kControlRows - 1) {
    row = player + 1;
  } else if (player == kPlayerAny) {
    float sum = 0;
    for (int r = 0; r < kControlRows; ++r) sum += controls[r * kControlsPerRow + control];
    return sum;
  } else {
    return 0;
  }
  return controls[row * kControlsPerRow + control];
}

float kx_kova_ControlX(int player, int stick) {
  // The pointer pad stands in for the first player's stick.
  if (kx_kova_mdAll > 0 && (player == kPlayerFirst || player == 0)) return kx_kova_mPadx;
  if (stick == kLeftStick) return kx_kova_PlayKey(kControlStickX, player);
  if (stick == kRightStick) return kx_kova_PlayKey(kControlRightX, player);
  return 0;
}

int kx_kova_MouseIn(float x, float y, float w, float h) {
  const Array<float>& touch = kx_kova_KOVA_Touch;
  for (int t = 0; t < kTouchSlots; ++t) {
    const int at = t * kTouchStride;
    if (touch[at] <= 0) continue;
    const float tx = touch[at + 1], ty = touch[at + 2];
    if (tx >= x && tx <= x + w && ty >= y && ty <= y + h) return 1;
  }
  return 0;
}

int kx_kova_MouseIn_Centered(float x, float y, float w, float h) {
  return kx_kova_MouseIn(x - w / 2, y - h / 2, w, h);
}

int kx_kova_MouseIn_Radius(float x, float y, float r) {
  const Array<float>& touch = kx_kova_KOVA_Touch;
  for (int t = 0; t < kTouchSlots; ++t) {
    const int at = t * kTouchStride;
    if (touch[at] > 0 && kx_kova_Dist(touch[at + 1], touch[at + 2], x, y) <= r) return 1;
  }
  return 0;
}

float kx_kova_Dist(float x1, float y1, float x2, float y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

KovaDevice KovaLastDevice() { return last_device; }

void KovaSetLastDevice(KovaDevice device) { last_device = device; }

int kx_kova_GuessControlMethod() {
  kx_kova_KeyPadMouse = 1;
  for (int c = kControlFire; c <= kControlButton4; ++c) {
    if (kx_kova_KOVA_Control[c] != 0) kx_kova_KeyPadMouse = 0;
  }
  if (kx_kova_mdAll > 0) kx_kova_KeyPadMouse = 2;
  return 0;
}

void kx_kova_LockKeys() {
  for (int i = 0; i < kLatches; ++i) {
    kx_kova_kdis[i] = 1;
    kx_kova_mdis[i] = 1;
  }
}

int kx_kova_FullscreenFlip() {
  kx_kova_KOVA_Fullscreen = kx_kova_KOVA_Fullscreen == 0;
  if (kx_kova_KOVA_Fullscreen == 1) {
    const c_DisplayMode* desktop = kx_app_DesktopMode();
    int width = desktop ? desktop->p_Width() : 0;
    int height = desktop ? desktop->p_Height() : 0;
    // Before the display modes are known, or with no monitor (a desktop of 0 x 0), the
    // window's own size stands in for the desktop's.
    if (width <= 0 || height <= 0) {
      width = kx_app_DeviceWidth();
      height = kx_app_DeviceHeight();
    }
    kx_app_SetDeviceWindow(width, height, kWindowFullscreen);
  } else {
    kx_app_SetDeviceWindow(kWindowedWidth, kWindowedHeight, kWindowResizable | kWindowDecorated);
  }
  return 0;
}
