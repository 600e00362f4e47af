// Keyboard and mouse input from GLFW, translated into the program's key codes and events and
// passed through the host's gate.
#include <GLFW/glfw3.h>

#include "host/glfw_game.h"

namespace {

// Program key codes for GLFW keys 32..345 (0 = ignored). Digits and letters map to themselves
// and are not in the table.
struct KeyRange {
  int first, last;  // GLFW keys
  int code;         // the code of `first`; the rest follow in order
};
constexpr KeyRange kKeyRanges[] = {
    {GLFW_KEY_SPACE, GLFW_KEY_SPACE, 32},
    {34, 34, 222},  // '"' on layouts that report it
    {GLFW_KEY_APOSTROPHE, GLFW_KEY_APOSTROPHE, 222},
    {GLFW_KEY_COMMA, GLFW_KEY_COMMA, 188},
    {GLFW_KEY_MINUS, GLFW_KEY_MINUS, 189},
    {GLFW_KEY_PERIOD, GLFW_KEY_PERIOD, 190},
    {GLFW_KEY_SLASH, GLFW_KEY_SLASH, 191},
    {GLFW_KEY_SEMICOLON, GLFW_KEY_SEMICOLON, 186},
    {GLFW_KEY_EQUAL, GLFW_KEY_EQUAL, 187},
    {GLFW_KEY_LEFT_BRACKET, GLFW_KEY_LEFT_BRACKET, 219},
    {GLFW_KEY_BACKSLASH, GLFW_KEY_BACKSLASH, 220},
    {GLFW_KEY_RIGHT_BRACKET, GLFW_KEY_RIGHT_BRACKET, 221},
    {GLFW_KEY_GRAVE_ACCENT, GLFW_KEY_GRAVE_ACCENT, 192},
    {126, 126, 192},  // '~'
    {GLFW_KEY_ESCAPE, GLFW_KEY_ESCAPE, 27},
    {GLFW_KEY_ENTER, GLFW_KEY_ENTER, 13},
    {GLFW_KEY_TAB, GLFW_KEY_TAB, 9},
    {GLFW_KEY_BACKSPACE, GLFW_KEY_BACKSPACE, 8},
    {GLFW_KEY_INSERT, GLFW_KEY_INSERT, 45},
    {GLFW_KEY_DELETE, GLFW_KEY_DELETE, 46},
    {GLFW_KEY_RIGHT, GLFW_KEY_RIGHT, 39},
    {GLFW_KEY_LEFT, GLFW_KEY_LEFT, 37},
    {GLFW_KEY_DOWN, GLFW_KEY_DOWN, 40},
    {GLFW_KEY_UP, GLFW_KEY_UP, 38},
    {GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_UP, 33},
    {GLFW_KEY_PAGE_DOWN, GLFW_KEY_PAGE_DOWN, 34},
    {GLFW_KEY_HOME, GLFW_KEY_HOME, 36},
    {GLFW_KEY_END, GLFW_KEY_END, 35},
    {GLFW_KEY_F1, GLFW_KEY_F12, 112},
    {GLFW_KEY_KP_0, GLFW_KEY_KP_9, 96},
    {GLFW_KEY_KP_DECIMAL, GLFW_KEY_KP_DECIMAL, 110},
    {GLFW_KEY_KP_DIVIDE, GLFW_KEY_KP_DIVIDE, 111},
    {GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_MULTIPLY, 106},
    {GLFW_KEY_KP_SUBTRACT, GLFW_KEY_KP_SUBTRACT, 109},
    {GLFW_KEY_KP_ADD, GLFW_KEY_KP_ADD, 107},
    {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT_SHIFT, 16},
    {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_CONTROL, 17},
    {GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT_SHIFT, 16},
    {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_CONTROL, 17},
};

// The table as the byte array it stands for, built once.
struct KeyTable {
  static constexpr int kFirst = 32, kCount = 314;  // GLFW keys 32..345
  unsigned char code[kCount] = {};
  constexpr KeyTable() {
    for (const KeyRange& r : kKeyRanges) {
      for (int key = r.first; key <= r.last; ++key) {
        code[key - kFirst] = static_cast<unsigned char>(r.code + key - r.first);
      }
    }
  }
};
constexpr KeyTable kKeyTable;

}  // namespace

int KXGlfwGame::TransKey(int key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
  if (key >= KeyTable::kFirst && key < KeyTable::kFirst + KeyTable::kCount) {
    return kKeyTable.code[key - KeyTable::kFirst];
  }
  return 0;
}

int KXGlfwGame::KeyToChar(int code) {
  switch (code) {
    case 8:
    case 9:
    case 13:
    case 27:
      return code;
    case 46:
      return 127;
    default:
      // Navigation keys and Insert type private characters above the 16-bit range.
      if ((code >= 33 && code <= 40) || code == 45) return 65536 + code;
      return 0;
  }
}

void KXGlfwGame::OnKey(GLFWwindow* /*window*/, int key, int /*scancode*/, int action,
                       int /*mods*/) {
  const int code = TransKey(key);
  if (!code) return;
  if (action == GLFW_RELEASE) {
    _glfwGame->KeyEvent(kEventKeyUp, code);
  } else if (action == GLFW_PRESS || action == GLFW_REPEAT) {
    _glfwGame->KeyEvent(kEventKeyDown, code);
    if (const int ch = KeyToChar(code)) _glfwGame->KeyEvent(kEventKeyChar, ch);
  }
}

void KXGlfwGame::OnChar(GLFWwindow* /*window*/, unsigned int codepoint) {
  _glfwGame->KeyEvent(kEventKeyChar, static_cast<int>(codepoint));
}

void KXGlfwGame::OnMouseButton(GLFWwindow* window, int button, int action, int /*mods*/) {
  if (button < 0 || button >= kMouseButtons) return;
  double x, y;
  glfwGetCursorPos(window, &x, &y);
  if (action == GLFW_PRESS) {
    _glfwGame->MouseEvent(kEventMouseDown, button, static_cast<float>(x), static_cast<float>(y));
  } else if (action == GLFW_RELEASE) {
    _glfwGame->MouseEvent(kEventMouseUp, button, static_cast<float>(x), static_cast<float>(y));
  }
}

void KXGlfwGame::OnCursorPos(GLFWwindow* /*window*/, double x, double y) {
  _glfwGame->MouseEvent(kEventMouseMove, -1, static_cast<float>(x), static_cast<float>(y));
}
