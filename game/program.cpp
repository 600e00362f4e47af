// The program's start: the initial values of every module's globals, and the game object.
#include "app/app.h"
#include "app/input.h"
#include "audio/sound.h"
#include "game/game.h"
#include "game/replays.h"
#include "graphics/graphics.h"
#include "host/glfw_game.h"
#include "kova/globals.h"
#include "kova/random.h"
#include "net/net.h"

void kxInit() {
  kx_graphics_Init();
  kx_app_Init();
  kx_audio_Init();
  kx_input_Init();
  kx_net_Init();
  kx_random_Init();
  kx_kova_Init();
}

void kxMain() {
  GameReplayFromArguments(argc, argv);
  gc_new<c_MyGame>()->m_new();
}
