// Start-up and idle cost of the program on the current X display: launches it several times,
// timing each launch until its window is on screen and until its menu is, then samples the CPU
// time of one run over a few seconds of its idle loop.
//   startup_probe PROGRAM [RUNS] [IDLE_SECONDS]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x11_window.h"

namespace {

// The share of the pixels of the frame's area (in the game's virtual units, 800 on the long
// side) within `tolerance` of `rgb` on every channel.
double Share(const X11Image& frame, double x, double y, double w, double h, const int rgb[3],
             int tolerance) {
  if (frame.rgb.empty()) return 0;
  const double scale = std::max(frame.width, frame.height) / 800.0;
  const int x0 = static_cast<int>(x * scale), y0 = static_cast<int>(y * scale);
  const int x1 = std::min(frame.width, static_cast<int>((x + w) * scale));
  const int y1 = std::min(frame.height, static_cast<int>((y + h) * scale));
  long near = 0, all = 0;
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px, ++all) {
      const uint8_t* p = &frame.rgb[(static_cast<size_t>(py) * frame.width + px) * 3];
      near += std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
              std::abs(p[2] - rgb[2]) <= tolerance;
    }
  }
  return all ? static_cast<double>(near) / all : 0;
}

// Seconds from now until the menu is drawn: the loading screen's brown over the whole window
// first (until then the window may still show what an earlier window left on the screen),
// then no brown left and the menu's white "Start Game". -1 when either does not come within
// 20 s.
double SecondsToMenu(unsigned long window) {
  static const int kLoadingBrown[3] = {180, 160, 120}, kWhite[3] = {228, 228, 228};
  const double start = MonotonicSeconds();
  bool loading = false;
  while (MonotonicSeconds() - start < 20) {
    const X11Image frame = GrabWindow(window);
    const double brown = Share(frame, 0, 0, 800, 600, kLoadingBrown, 2);
    if (!loading) {
      loading = brown > 0.9;
    } else if (brown < 0.01 && Share(frame, 212, 387, 200, 25, kWhite, 27) > 0.08) {
      return MonotonicSeconds() - start;
    }
    usleep(2000);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS] [IDLE_SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  const double idle_seconds = argc > 3 ? std::atof(argv[3]) : 10;

  std::vector<double> startup_ms, menu_ms;
  for (int i = 0; i < runs; ++i) {
    const double start = MonotonicSeconds();
    ChildProcess child({program});
    const X11WindowInfo window = WaitForWindow("Slingward", 20);
    if (!window.id) {
      std::fprintf(stderr, "run %d: no window\n", i);
      return 1;
    }
    startup_ms.push_back((MonotonicSeconds() - start) * 1000);
    const double to_menu = SecondsToMenu(window.id);
    if (to_menu < 0) {
      std::fprintf(stderr, "run %d: no loading screen then menu within 20 s\n", i);
      return 1;
    }
    menu_ms.push_back((MonotonicSeconds() - start) * 1000);
    RequestWindowClose(window.id);
    child.Wait(10);
  }
  for (auto* times : {&startup_ms, &menu_ms}) std::sort(times->begin(), times->end());
  std::printf("launch to window on screen: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
              startup_ms[startup_ms.size() / 2], startup_ms.front(), startup_ms.back(), runs);
  std::printf("launch to menu drawn:       median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
              menu_ms[menu_ms.size() / 2], menu_ms.front(), menu_ms.back(), runs);

  ChildProcess child({program});
  const X11WindowInfo window = WaitForWindow("Slingward", 20);
  usleep(1000 * 1000);  // past start-up
  const double cpu0 = ProcessCpuSeconds(child.pid()), t0 = MonotonicSeconds();
  usleep(static_cast<useconds_t>(idle_seconds * 1e6));
  const double cpu1 = ProcessCpuSeconds(child.pid()), t1 = MonotonicSeconds();
  std::printf("idle loop: %.2f %% of one core over %.1f s\n", 100 * (cpu1 - cpu0) / (t1 - t0),
              t1 - t0);
  RequestWindowClose(window.id);
  child.Wait(10);
  return 0;
}
