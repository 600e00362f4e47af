// The game object: creation, the update and the render.
#include "game/game.h"

#include "game/records.h"
#include "kova/kova.h"

namespace {
constexpr int kGameNumber = 522;  // the game's own data folder (and score-service number)
constexpr int kUpdateRate = 60;   // updates per second
}  // namespace

c_MyGame* c_MyGame::m_new() {
  c_App::m_new();
  m_trailX = Array<float>(kTrailFloats);
  m_trailY = Array<float>(kTrailFloats);
  return this;
}

void c_MyGame::mark() {
  gc_mark_q(m_request);
  gc_mark_q(m_trailX);
  gc_mark_q(m_trailY);
}

int c_MyGame::p_OnResume() {
  kx_kova_KOVA_CanSend = 1;
  return 0;
}

void c_MyGame::p_OnHttpRequestComplete(c_HttpRequest*) {}

int c_MyGame::p_OnCreate() {
  kx_kova_KOVA_GameNum = kGameNumber;
  kx_kova_KOVA_AllowName = 1;
  kx_kova_isOuya = 0;
  kx_kova_KOVA_AllowMouseControl = 1;
  kx_kova_KOVA_MixControls = 1;
  kx_kova_HasQuit = 1;
  kx_app_SetUpdateRate(kUpdateRate);
  kx_kova_SetCLSCol(0, 0, 0, 1);
  kx_kova_ResetDraw();
  kx_kova_KOVA_Loader = 1;
  kx_kova_KOVA_GameMode = 0;
  // Nothing held down at start-up acts until it has been released.
  kx_kova_LockKeys();
  kx_kova_KOVA_OptCred = 0;
  kx_kova_KOVA_MenuPos[0] = 1;  // the main menu's entry page
  kx_kova_KOVA_MenuPos[2] = 1;  // the difficulty list starts on Normal
  kx_kova_KOVA_MenuPos[5] = kx_kova_jscrw - 32;
  for (int& disabled : kx_kova_Joy_Disable) disabled = 0;
  return 0;
}

int c_MyGame::p_OnUpdate() {
  kx_kova_Sprtup = 0;
  kx_kova_ResetDraw();
  kx_kova_UpdateWorld();
  if (kx_kova_KOVA_Loader > 0) p_LoadScreen();
  kx_kova_Buffer();
  return 0;
}

int c_MyGame::p_OnRender() {
  kx_kova_RenderWorld();
  return 0;
}
