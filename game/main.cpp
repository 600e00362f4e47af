// Slingward.
#include "host/glfw_game.h"

// Passes the command line to KXTandemGame::Main, then returns status 0.
int main(int argc, char** argv) {
  KXTandemGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
