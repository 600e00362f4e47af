// The game object.
#pragma once

#include "app/app.h"

class c_MyGame : public c_App {
 public:
  c_MyGame* m_new();

  int p_OnCreate() override;
};
