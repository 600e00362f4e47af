// The game object: creation, the update that runs the framework and the loading screen, and
// the render that replays the draw list.
#pragma once

#include "app/app.h"

class c_MyGame : public c_App {
 public:
  c_MyGame* m_new();

  int p_OnCreate() override;
  int p_OnUpdate() override;
  int p_OnRender() override;
  // One loading step and one frame of the loading screen.
  int p_LoadScreen();
};
