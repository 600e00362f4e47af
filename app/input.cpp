// The input device: key, mouse, touch and motion events into down flags, hit counts, a
// character queue and positions; joystick polling around each update; the kx_input_* reads.
#include "app/input.h"

#include <cstdint>

#include "app/app.h"
#include "app/tape.h"

gc_global<c_InputDevice*> kx_input_device;

void kx_input_Init() { kx_input_device = nullptr; }

namespace {

// The key code `first + offset`, or 0 (no key) when that lies outside 1..511.
int KeyCodeAt(int first, int64_t offset) {
  const int64_t code = first + offset;
  return code >= 1 && code < kKeyCodes ? static_cast<int>(code) : 0;
}

bool IsTouch(int finger) { return finger >= 0 && finger < kTouches; }

}  // namespace

// [SECTION] Joystick state

c_JoyState* c_JoyState::m_new() {
  m_joyx = Array<float>(2);
  m_joyy = Array<float>(2);
  m_joyz = Array<float>(2);
  m_buttons = Array<bool>(kJoyButtons);
  return this;
}

void c_JoyState::mark() {
  gc_mark_q(m_joyx);
  gc_mark_q(m_joyy);
  gc_mark_q(m_joyz);
  gc_mark_q(m_buttons);
}

// [SECTION] The device

c_InputDevice* c_InputDevice::m_new() {
  m_joyStates = Array<c_JoyState*>(kJoyPorts);
  for (int port = 0; port < kJoyPorts; ++port) {
    m_joyStates[port] = gc_new<c_JoyState>()->m_new();
  }
  m_keyDown = Array<bool>(kKeyCodes);
  m_hitQueue = Array<int>(kHitQueueSize);
  m_hitCount = Array<int>(kKeyCodes);
  m_charQueue = Array<int>(kCharQueueSize);
  m_touchX = Array<float>(kTouches);
  m_touchY = Array<float>(kTouches);
  return this;
}

void c_InputDevice::mark() {
  gc_mark_q(m_joyStates);
  gc_mark_q(m_keyDown);
  gc_mark_q(m_hitQueue);
  gc_mark_q(m_hitCount);
  gc_mark_q(m_charQueue);
  gc_mark_q(m_touchX);
  gc_mark_q(m_touchY);
}

// [SECTION] Events

void c_InputDevice::p_KeyEvent(int event, int code) {
  switch (event) {
    case kEventKeyDown:
      PressKey(KeyCodeAt(code, 0));
      break;
    case kEventKeyUp:
      ReleaseKey(KeyCodeAt(code, 0));
      break;
    case kEventKeyChar:
      if (m_charCount < kCharQueueSize) m_charQueue[m_charCount++] = code;
      break;
    default:
      break;
  }
}

void c_InputDevice::p_PutKeyHit(int code) {
  code = KeyCodeAt(code, 0);
  if (!code || m_hitQueueLength == kHitQueueSize) return;
  ++m_hitCount[code];
  m_hitQueue[m_hitQueueLength++] = code;
}

// The left mouse button and touch 0 go down and up together, each with its own hit.
void c_InputDevice::PressKey(int code) {
  if (!code || m_keyDown[code]) return;
  m_keyDown[code] = true;
  p_PutKeyHit(code);
  int twin = 0;
  if (code == kKeyMouseFirst) twin = kKeyTouchFirst;
  if (code == kKeyTouchFirst) twin = kKeyMouseFirst;
  if (twin) {
    m_keyDown[twin] = true;
    p_PutKeyHit(twin);
  }
}

void c_InputDevice::ReleaseKey(int code) {
  if (!code) return;
  m_keyDown[code] = false;
  if (code == kKeyMouseFirst) m_keyDown[kKeyTouchFirst] = false;
  if (code == kKeyTouchFirst) m_keyDown[kKeyMouseFirst] = false;
}

void c_InputDevice::MoveMouse(float x, float y) {
  m_mouseX = x;
  m_mouseY = y;
  m_touchX[0] = x;
  m_touchY[0] = y;
}

void c_InputDevice::MoveTouch(int finger, float x, float y) {
  m_touchX[finger] = x;
  m_touchY[finger] = y;
  if (finger == 0) {
    m_mouseX = x;
    m_mouseY = y;
  }
}

void c_InputDevice::p_MouseEvent(int event, int button, float x, float y) {
  switch (event) {
    case kEventMouseDown:
      PressKey(KeyCodeAt(kKeyMouseFirst, button));
      MoveMouse(x, y);
      break;
    case kEventMouseUp:
      ReleaseKey(KeyCodeAt(kKeyMouseFirst, button));
      break;
    case kEventMouseMove:
      MoveMouse(x, y);
      break;
    default:
      break;
  }
}

void c_InputDevice::p_TouchEvent(int event, int finger, float x, float y) {
  // A finger beyond the 32 tracked would have no position and a code of some other key.
  if (!IsTouch(finger)) return;
  switch (event) {
    case kEventTouchDown:
      PressKey(kKeyTouchFirst + finger);
      MoveTouch(finger, x, y);
      break;
    case kEventTouchUp:
      ReleaseKey(kKeyTouchFirst + finger);
      break;
    case kEventTouchMove:
      MoveTouch(finger, x, y);
      break;
    default:
      break;
  }
}

void c_InputDevice::p_MotionEvent(int event, int /*data*/, float x, float y, float z) {
  if (event != kEventAccelerometer) return;
  m_accelX = x;
  m_accelY = y;
  m_accelZ = z;
}

// [SECTION] Around each update

// A port with no joystick (unplugged, perhaps with a button held or a stick deflected) reads
// as released and centred, instead of keeping its last state for good.
void c_InputDevice::ReleaseJoystick(int port) {
  c_JoyState* joy = m_joyStates[port];
  for (int i = 0; i < 2; ++i) joy->m_joyx[i] = joy->m_joyy[i] = joy->m_joyz[i] = 0;
  for (int b = 0; b < kJoyButtons; ++b) {
    joy->m_buttons[b] = false;
    m_keyDown[kKeyJoyFirst + kJoyButtons * port + b] = false;
  }
}

void c_InputDevice::p_BeginUpdate() {
  for (int port = 0; port < kJoyPorts; ++port) {
    c_JoyState* joy = m_joyStates[port];
    if (!kx_app_tape.Joystick(kx_app__game, port, joy->m_joyx, joy->m_joyy, joy->m_joyz,
                              joy->m_buttons)) {
      // Polling stops at the first port without a joystick; it and the ports after it are
      // not read this update.
      for (int rest = port; rest < kJoyPorts; ++rest) ReleaseJoystick(rest);
      break;
    }
    for (int b = 0; b < kJoyButtons; ++b) {
      const int code = kKeyJoyFirst + kJoyButtons * port + b;
      if (!joy->m_buttons[b]) {
        m_keyDown[code] = false;
      } else if (!m_keyDown[code]) {
        m_keyDown[code] = true;
        p_PutKeyHit(code);
      }
    }
  }
}

void c_InputDevice::p_EndUpdate() {
  for (int i = 0; i < m_hitQueueLength; ++i) m_hitCount[m_hitQueue[i]] = 0;
  m_hitQueueLength = 0;
  m_charGet = 0;
  m_charCount = 0;
}

// [SECTION] Queries

bool c_InputDevice::p_KeyDown(int code) {
  code = KeyCodeAt(code, 0);
  return code && m_keyDown[code];
}

int c_InputDevice::p_KeyHit(int code) {
  code = KeyCodeAt(code, 0);
  return code ? m_hitCount[code] : 0;
}

int c_InputDevice::p_GetChar() { return m_charGet < m_charCount ? m_charQueue[m_charGet++] : 0; }

float c_InputDevice::p_TouchX(int finger) { return IsTouch(finger) ? m_touchX[finger] : 0; }

float c_InputDevice::p_TouchY(int finger) { return IsTouch(finger) ? m_touchY[finger] : 0; }

float c_InputDevice::p_JoyX(int index, int unit) {
  if (unit < 0 || unit >= kJoyPorts || index < 0 || index > 1) return 0;
  return m_joyStates[unit]->m_joyx[index];
}

float c_InputDevice::p_JoyY(int index, int unit) {
  if (unit < 0 || unit >= kJoyPorts || index < 0 || index > 1) return 0;
  return m_joyStates[unit]->m_joyy[index];
}

// [SECTION] Module functions
// Before the delegate has made the device (during the game object's construction) every key
// reads as up and every position as 0.

void kx_input_SetInputDevice(c_InputDevice* device) { kx_input_device = device; }

bool kx_input_KeyDown(int code) { return kx_input_device && kx_input_device->p_KeyDown(code); }

int kx_input_KeyHit(int code) { return kx_input_device ? kx_input_device->p_KeyHit(code) : 0; }

int kx_input_GetChar() { return kx_input_device ? kx_input_device->p_GetChar() : 0; }

bool kx_input_MouseDown(int button) { return kx_input_KeyDown(KeyCodeAt(kKeyMouseFirst, button)); }

float kx_input_MouseX() { return kx_input_device ? kx_input_device->p_MouseX() : 0; }

float kx_input_MouseY() { return kx_input_device ? kx_input_device->p_MouseY() : 0; }

bool kx_input_TouchDown(int finger) { return kx_input_KeyDown(KeyCodeAt(kKeyTouchFirst, finger)); }

float kx_input_TouchX(int finger) {
  return kx_input_device ? kx_input_device->p_TouchX(finger) : 0;
}

float kx_input_TouchY(int finger) {
  return kx_input_device ? kx_input_device->p_TouchY(finger) : 0;
}

bool kx_input_JoyDown(int button, int unit) {
  return kx_input_KeyDown(KeyCodeAt(kKeyJoyFirst, int64_t{kJoyButtons} * unit + button));
}

float kx_input_JoyX(int index, int unit) {
  return kx_input_device ? kx_input_device->p_JoyX(index, unit) : 0;
}

float kx_input_JoyY(int index, int unit) {
  return kx_input_device ? kx_input_device->p_JoyY(index, unit) : 0;
}
