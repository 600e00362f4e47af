// The overlay screens and the score displays. Until each screen exists, its overlay closes in
// the update it opens (so the main menu is never left behind an empty screen), the pause screen
// shows only its title and is left with the pause control, and the score displays draw nothing.
#include "kova/screens.h"

#include "app/app.h"
#include "kova/angles.h"
#include "kova/draw.h"
#include "kova/globals.h"
#include "kova/save.h"
#include "kova/text.h"

namespace {
constexpr int kCreditLines = 5;  // lines of one credit entry
}  // namespace

int kx_kova_Options() {
  kx_kova_KOVA_OptCred = 0;
  kx_kova_Save();  // leaving the options always saves them
  return 0;
}

int kx_kova_Credits() {
  kx_kova_KOVA_OptCred = 0;
  return 0;
}

int kx_kova_EnterName() {
  kx_kova_KOVA_OptCred = 0;
  return 0;
}

int kx_kova_Pause_Menu() {
  // The title, waving, drifting about the centre of the screen's right part.
  const int clock = kx_app_Millisecs();
  const float x = static_cast<float>(kx_kova_jscrw - 256) + 64 * SinDeg(float(clock / 40));
  const float y = static_cast<float>(kx_kova_jscrh / 2) - 32 * CosDeg(float(clock / 30));
  kx_kova_ResetDraw();
  kx_kova_Text(x, y, String("Paused"), 1, 1, clock * 0.25f, 16);
  return 0;
}

int kx_kova_AddCredit(String s0, String s1, String s2, String s3, String s4) {
  Array<String>& lines = kx_kova_KOVA_Cred;
  // Entries past the end of the table are dropped rather than written out of bounds.
  if (kx_kova_KOVA_Creds < 0 || kx_kova_KOVA_Creds + kCreditLines > lines.Length()) return 0;
  const String given[kCreditLines] = {s0, s1, s2, s3, s4};
  for (const String& line : given) lines[kx_kova_KOVA_Creds++] = line;
  return 0;
}

int kx_kova_DefaultCredits() { return 0; }

int kx_kova_Draw_Scoreboard(float, float, int, int) { return 0; }

int kx_kova_ShowScores(int, int, int, int, int, int) { return 0; }
