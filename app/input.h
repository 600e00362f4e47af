// The polled input state: the delegate feeds it the host's key, mouse, touch and motion
// events and polls the joysticks into it at the start of each update; game code reads the
// snapshot through the kx_input_* functions. Depends on the host's event numbers and its
// joystick polling.
#pragma once

#include "host/game.h"

constexpr int kHitQueueSize = 33;   // hits kept from one end of update to the next
constexpr int kCharQueueSize = 32;  // characters kept from one end of update to the next

// One joystick port as last polled. Index 0 of each axis array is the first stick (and the
// first trigger), index 1 the second.
class c_JoyState : public Object {
 public:
  Array<float> m_joyx;    // -1 (left) .. 1 (right)
  Array<float> m_joyy;    // -1 .. 1; up is positive except for layout B's first stick
  Array<float> m_joyz;    // triggers, 0 released
  Array<bool> m_buttons;  // program buttons 0..31

  // All values 0 and false.
  c_JoyState* m_new();
  void mark() override;
};

class c_InputDevice : public Object {
 public:
  Array<c_JoyState*> m_joyStates;    // ports 0..3
  Array<bool> m_keyDown;             // by key code
  int m_hitQueueLength = 0;          // entries of m_hitQueue in use
  Array<int> m_hitQueue;             // codes hit since the last end of update, in order
  Array<int> m_hitCount;             // hits per key code since the last end of update
  int m_charGet = 0;                 // read position in m_charQueue
  int m_charCount = 0;               // entries of m_charQueue in use
  Array<int> m_charQueue;            // character codes since the last end of update
  float m_mouseX = 0, m_mouseY = 0;  // window pixels from the client area's top left
  Array<float> m_touchX, m_touchY;   // per touch, window pixels
  float m_accelX = 0, m_accelY = 0, m_accelZ = 0;  // last accelerometer reading

  c_InputDevice* m_new();
  void mark() override;

  // [SECTION] Events from the delegate (event numbers of KXEvent)
  // Key down, key up or character. Pressing mouse button 0 also presses touch 0 and the
  // reverse, so each stands in for the other; codes outside 1..511 are ignored.
  void p_KeyEvent(int event, int code);
  // A hit for `code`, unless the hit queue is full.
  void p_PutKeyHit(int code);
  // Button 0, 1, 2 down or up, or a move (button -1); x, y in window pixels. The position is
  // also touch 0's.
  void p_MouseEvent(int event, int button, float x, float y);
  // Touch `finger` (0..31) down, up or moved; touch 0's position is also the mouse's.
  void p_TouchEvent(int event, int finger, float x, float y);
  // The accelerometer's x, y, z.
  void p_MotionEvent(int event, int data, float x, float y, float z);

  // [SECTION] Around each update
  // Polls joystick ports 0.. until one has no state; newly pressed buttons go down and hit,
  // released ones go up.
  void p_BeginUpdate();
  // Forgets the hits and characters of this update.
  void p_EndUpdate();

  // [SECTION] Queries (out-of-range arguments read as up and 0)
  bool p_KeyDown(int code);
  int p_KeyHit(int code);
  // The next character typed since the last end of update, in order; 0 when none is left.
  int p_GetChar();
  float p_MouseX() { return m_mouseX; }
  float p_MouseY() { return m_mouseY; }
  float p_TouchX(int finger);
  float p_TouchY(int finger);
  // Port `unit`'s stick `index` (0 first, 1 second).
  float p_JoyX(int index, int unit);
  float p_JoyY(int index, int unit);

 private:
  void PressKey(int code);
  void ReleaseKey(int code);
  void ReleaseJoystick(int port);
  void MoveMouse(float x, float y);
  void MoveTouch(int finger, float x, float y);
};

// [SECTION] Module global and functions
extern gc_global<c_InputDevice*> kx_input_device;  // null until the delegate starts the game

// Gives the module's global its initial value.
void kx_input_Init();

void kx_input_SetInputDevice(c_InputDevice* device);
bool kx_input_KeyDown(int code);
int kx_input_KeyHit(int code);
int kx_input_GetChar();
bool kx_input_MouseDown(int button);
float kx_input_MouseX();
float kx_input_MouseY();
bool kx_input_TouchDown(int finger);
float kx_input_TouchX(int finger);
float kx_input_TouchY(int finger);
bool kx_input_JoyDown(int button, int unit);
float kx_input_JoyX(int index, int unit);
float kx_input_JoyY(int index, int unit);
