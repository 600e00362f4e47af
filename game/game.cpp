// The game object: for now it opens the window at the game's update rate and ends when the
// window is closed.
#include "game/game.h"

c_MyGame* c_MyGame::m_new() {
  c_App::m_new();
  return this;
}

int c_MyGame::p_OnCreate() {
  kx_app_SetUpdateRate(60);
  return 0;
}
