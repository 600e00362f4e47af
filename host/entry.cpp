// The process entry: GLFW and the host object, the runtime start, the loop, and the
// handler for fatal signals.
#include <GLFW/glfw3.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host/glfw_game.h"
#include "runtime/error.h"

// Starts the process: KXTandemGame::Main brings up GLFW and the host object, then kx_std_main
// stores the arguments, installs the fatal-signal handler, sets the character locale and starts
// the collector and runtime before kxMain. An exception escaping that start goes to Die; otherwise
// the loop runs only when a delegate was set.
int argc = 0;
const char** argv = nullptr;

void sighandler(int sig) {
  kxMessage id = kxMessage::UnknownSignal;
  switch (sig) {
    case SIGILL:
      id = kxMessage::IllegalInstruction;
      break;
    case SIGFPE:
      id = kxMessage::FloatingPointException;
      break;
    case SIGSEGV:
      id = kxMessage::MemoryAccessViolation;
      break;
  }
  dbg_in_signal_handler = 1;
  dbg_error(kxMessageText(id));
}

int kx_std_main(int arg_count, const char** args) {
  argc = arg_count;
  argv = args;
  std::signal(SIGSEGV, sighandler);
  std::signal(SIGILL, sighandler);
  std::signal(SIGFPE, sighandler);
  // The empty name falls back to the locale the environment names.
  if (!std::setlocale(LC_CTYPE, "en_US.UTF-8")) std::setlocale(LC_CTYPE, "");
  gc_init();
  kxInit();
  gc_mark();
  kxMain();
  return 0;
}

int KXTandemGame::Main(int arg_count, const char** args) {
  glfwSetErrorCallback(onGlfwError);
  if (!glfwInit()) {
    std::puts("glfwInit failed");
    std::fflush(stdout);
    std::exit(-1);
  }
  auto* game = new KXTandemGame();  // lives for the whole run
  try {
    kx_std_main(arg_count, args);
  } catch (ThrowableObject* ex) {
    // Die exits and never returns, so GLFW is shut down first.
    glfwTerminate();
    game->Die(ex);
  }
  if (game->Delegate()) game->Run();
  glfwTerminate();
  return 0;
}
