// Start-up and idle cost of the program on the current X display: launches it several times,
// timing each launch until its window is on screen, then samples the CPU time of one run
// over a few seconds of its idle loop.
//   startup_probe PROGRAM [RUNS] [IDLE_SECONDS]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x11_window.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS] [IDLE_SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  const double idle_seconds = argc > 3 ? std::atof(argv[3]) : 10;

  std::vector<double> startup_ms;
  for (int i = 0; i < runs; ++i) {
    const double start = MonotonicSeconds();
    ChildProcess child({program});
    const X11WindowInfo window = WaitForWindow("Slingward", 20);
    if (!window.id) {
      std::fprintf(stderr, "run %d: no window\n", i);
      return 1;
    }
    startup_ms.push_back((MonotonicSeconds() - start) * 1000);
    RequestWindowClose(window.id);
    child.Wait(10);
  }
  std::sort(startup_ms.begin(), startup_ms.end());
  std::printf("launch to window on screen: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
              startup_ms[startup_ms.size() / 2], startup_ms.front(), startup_ms.back(), runs);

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
