// Key translation without a window: every GLFW key number to the program's key code, and every
// key code to the character it types by itself.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "host/glfw_game.h"

namespace {

// GLFW key numbers that have a code other than their own number, by number (not by GLFW's
// names, so that a wrong name in the translation shows up here).
const std::map<int, int> kTranslated = {
    {32, 32},   {34, 222},  {39, 222},  {44, 188},  {45, 189},  {46, 190},  {47, 191},  {59, 186},
    {61, 187},  {91, 219},  {92, 220},  {93, 221},  {96, 192},  {126, 192}, {256, 27},  {257, 13},
    {258, 9},   {259, 8},   {260, 45},  {261, 46},  {262, 39},  {263, 37},  {264, 40},  {265, 38},
    {266, 33},  {267, 34},  {268, 36},  {269, 35},  {290, 112}, {291, 113}, {292, 114}, {293, 115},
    {294, 116}, {295, 117}, {296, 118}, {297, 119}, {298, 120}, {299, 121}, {300, 122}, {301, 123},
    {320, 96},  {321, 97},  {322, 98},  {323, 99},  {324, 100}, {325, 101}, {326, 102}, {327, 103},
    {328, 104}, {329, 105}, {330, 110}, {331, 111}, {332, 106}, {333, 109}, {334, 107}, {340, 16},
    {341, 17},  {344, 16},  {345, 17},
};

int ExpectedCode(int key) {
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return key;  // digits, letters
  const auto it = kTranslated.find(key);
  return it == kTranslated.end() ? 0 : it->second;
}

TEST(TransKey, EveryGlfwKeyNumberGivesItsCodeAndAllOthersAreIgnored) {
  // GLFW's unknown key is -1 and its last key 348; go well past both ends.
  for (int key = -40; key <= 1024; ++key) {
    EXPECT_EQ(KXGlfwGame::TransKey(key), ExpectedCode(key)) << "GLFW key " << key;
  }
  for (const int key : {INT_MIN, INT_MIN + 1, -32, 346, 347, 348, 100000, INT_MAX}) {
    EXPECT_EQ(KXGlfwGame::TransKey(key), ExpectedCode(key)) << "GLFW key " << key;
  }
}

TEST(TransKey, NamedKeysThatTheProgramIgnores) {
  const struct {
    const char* name;
    int key;
  } cases[] = {
      {"keypad Enter", GLFW_KEY_KP_ENTER},
      {"keypad =", GLFW_KEY_KP_EQUAL},
      {"left Alt", GLFW_KEY_LEFT_ALT},
      {"right Alt", GLFW_KEY_RIGHT_ALT},
      {"left Super", GLFW_KEY_LEFT_SUPER},
      {"Menu", GLFW_KEY_MENU},
      {"Caps Lock", GLFW_KEY_CAPS_LOCK},
      {"Scroll Lock", GLFW_KEY_SCROLL_LOCK},
      {"Num Lock", GLFW_KEY_NUM_LOCK},
      {"Pause", GLFW_KEY_PAUSE},
      {"Print Screen", GLFW_KEY_PRINT_SCREEN},
      {"F13", GLFW_KEY_F13},
      {"F25", GLFW_KEY_F25},
      {"World 1", GLFW_KEY_WORLD_1},
      {"unknown", GLFW_KEY_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KXGlfwGame::TransKey(c.key), 0);
  }
}

int ExpectedChar(int code) {
  if (code == 8 || code == 9 || code == 13 || code == 27) return code;
  if ((code >= 33 && code <= 40) || code == 45) return 65536 + code;
  if (code == 46) return 127;
  return 0;
}

TEST(KeyToChar, ControlAndNavigationKeysTypeTheirCharactersAndNoOtherCodeDoes) {
  for (int code = -20; code <= 600; ++code) {
    EXPECT_EQ(KXGlfwGame::KeyToChar(code), ExpectedChar(code)) << "code " << code;
  }
  for (const int code : {INT_MIN, INT_MAX}) EXPECT_EQ(KXGlfwGame::KeyToChar(code), 0);
  // The rule above, spot-checked by name.
  const struct {
    int code, ch;
  } named[] = {{8, 8},      {13, 13},  {27, 27}, {37, 65573}, {39, 65575},
               {45, 65581}, {46, 127}, {65, 0},  {32, 0},     {112, 0}};
  for (const auto& n : named) EXPECT_EQ(KXGlfwGame::KeyToChar(n.code), n.ch) << n.code;
}

}  // namespace
