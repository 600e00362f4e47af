// The program's start: the initial values of every module's globals, and the game object.
#include "app/app.h"
#include "audio/sound.h"
#include "game/game.h"
#include "host/glfw_game.h"
#include "net/net.h"

void kxInit() {
  kx_app_Init();
  kx_audio_Init();
  kx_net_Init();
}

void kxMain() { gc_new<c_MyGame>()->m_new(); }
