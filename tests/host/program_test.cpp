// The real program from outside: its window and its icon, the close button, a fatal signal,
// starting without a display, and the frame-time log its loop writes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/glfw_game.h"
#include "tests/support/display.h"
#include "tests/support/process.h"
#include "tests/support/x11_window.h"

namespace {

const std::string kProgram = SLINGWARD_PATH;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseTestDisplay()) << "no test display"; }
};

TEST_F(ProgramTest, OpensItsWindowAndTheCloseButtonEndsItWithStatusZero) {
  // Without any sound device the program says so once and runs silent.
  const struct {
    const char* audio;
    const char* out;
  } cases[] = {
      {"ALSOFT_DRIVERS=null", ""},
      {"ALSOFT_DRIVERS=no-such-backend", "OpenAl error: alcOpenDevice failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    ChildProcess program({kProgram}, {c.audio});
    ASSERT_TRUE(program.started());
    const X11WindowInfo window = WaitForWindow("Slingward", 20);
    ASSERT_NE(window.id, 0u) << program.Wait(1).out;
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    ASSERT_TRUE(RequestWindowClose(window.id));
    const ProcessResult result = program.Wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// The icon files beside the program, as the window should show them: _NET_WM_ICON's layout
// (width, height, then each pixel as 0xAARRGGBB) for every size in order.
std::vector<unsigned long> ExpectedIcon() {
  std::vector<unsigned long> expected;
  const std::string data = kProgram.substr(0, kProgram.rfind('/')) + "/data/icon/";
  for (int side : kWindowIconSizes) {
    std::ifstream in(data + std::to_string(side) + ".png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0, height = 0, depth = 0;
    unsigned char* rgba = KXDecodePng(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), &width, &height, &depth, nullptr);
    EXPECT_TRUE(rgba && width == side && height == side && depth == 4) << side;
    if (!rgba) continue;
    expected.push_back(static_cast<unsigned long>(width));
    expected.push_back(static_cast<unsigned long>(height));
    for (int i = 0; i < width * height; ++i) {
      const unsigned char* p = rgba + 4 * i;
      expected.push_back(static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2]);
    }
    std::free(rgba);
  }
  return expected;
}

TEST_F(ProgramTest, TheWindowShowsTheIconOfTheDataFolderAtEverySize) {
  const std::vector<unsigned long> expected = ExpectedIcon();
  ASSERT_EQ(expected.size(), 2 * 4 + (32 * 32 + 48 * 48 + 64 * 64 + 128 * 128));
  ChildProcess program({kProgram}, {"ALSOFT_DRIVERS=null", "SLINGWARD_SCORE_HOST=127.0.0.1:1"});
  const X11WindowInfo window = WaitForWindow("Slingward", 20);
  ASSERT_NE(window.id, 0u) << program.Wait(1).err;
  const std::vector<unsigned long> icon = WindowCardinals(window.id, "_NET_WM_ICON");
  ASSERT_TRUE(RequestWindowClose(window.id));
  const ProcessResult result = program.Wait(20);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err.find("icon"), std::string::npos) << result.err;
  ASSERT_EQ(icon.size(), expected.size());
  EXPECT_TRUE(icon == expected) << "the icon's pixels differ from data/icon/*.png";
  // Not a blank square: the picture has both see-through corners and solid pixels.
  EXPECT_EQ(icon[2] >> 24, 0u);
  EXPECT_EQ(icon[2 + 16 * 32 + 16] >> 24, 255u);
}

TEST_F(ProgramTest, FatalSignalIsReportedAsARuntimeError) {
  // OpenAL Soft's null backend: the same output whether or not the machine has sound.
  ChildProcess program({kProgram}, {"ALSOFT_DRIVERS=null"});
  ASSERT_NE(WaitForWindow("Slingward", 20).id, 0u);
  // Fault where game code would: once the program idles in its loop, not in the middle of
  // the GL driver's start-up.
  double cpu = ProcessCpuSeconds(program.pid());
  for (int i = 0; i < 50; ++i) {
    usleep(200 * 1000);
    const double now = ProcessCpuSeconds(program.pid());
    if (now - cpu < 0.02) break;
    cpu = now;
  }
  program.Signal(SIGSEGV);
  const ProcessResult result = program.Wait(20);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "Tandem Runtime Error : Memory access violation\n\n");
}

TEST_F(ProgramTest, FrameLogRecordsThePassesAndAnUnwritableOneLeavesTheGameRunning) {
  char dir_template[] = "/tmp/program_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const struct {
    std::string log;
    bool written;
  } cases[] = {{dir + "/frames.txt", true}, {dir + "/no-such-folder/frames.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    ChildProcess program({kProgram}, {"ALSOFT_DRIVERS=null", "SLINGWARD_FRAME_LOG=" + c.log,
                                      "SLINGWARD_SCORE_HOST=127.0.0.1:1"});
    const X11WindowInfo window = WaitForWindow("Slingward", 20);
    ASSERT_NE(window.id, 0u) << program.Wait(1).err;
    // The log is flushed every second while the game runs: wait for some passes, then close.
    const double start = MonotonicSeconds();
    long long seen = 0;
    while (c.written && seen < 60 && MonotonicSeconds() - start < 30) {
      usleep(100 * 1000);
      std::ifstream partial(c.log);
      std::string row;
      for (seen = -1; std::getline(partial, row);) ++seen;  // the header is no pass
    }
    if (!c.written) usleep(1000 * 1000);
    ASSERT_TRUE(RequestWindowClose(window.id));
    const ProcessResult result = program.Wait(20);
    const double seconds = MonotonicSeconds() - start;
    EXPECT_EQ(result.status, 0);
    const std::string complaint = "slingward: " + c.log + ": cannot write the frame log: ";
    EXPECT_EQ(result.err.find(complaint) != std::string::npos, !c.written) << result.err;
    EXPECT_EQ(result.err.find(complaint), result.err.rfind(complaint)) << "reported once";
    if (!c.written) continue;

    std::ifstream in(c.log);
    std::string row;
    ASSERT_TRUE(std::getline(in, row));
    EXPECT_EQ(row,
              "pass t_s updates dropped work_ms render_ms swap_ms events_ms update_ms sleep_ms");
    long long passes = 0, updates = 0;
    double last_t = -1;
    while (std::getline(in, row)) {
      std::istringstream line(row);
      long long pass = 0;
      double t = 0;
      int run = 0, dropped = 0;
      line >> pass >> t >> run >> dropped;
      ASSERT_TRUE(line) << row;
      EXPECT_EQ(pass, ++passes) << row;
      EXPECT_GE(t, last_t) << row;
      // Nothing takes the focus from the window, so every pass runs at least one update.
      EXPECT_TRUE(run >= 1 && run <= 4 && dropped >= 0) << row;
      last_t = t;
      updates += run;
    }
    // Every pass up to the close is written, and at 60 a second the updates cannot outrun
    // the time the program ran (the log started after the window was found).
    EXPECT_GE(passes, 60);
    EXPECT_GE(updates, passes);
    EXPECT_LE(updates, static_cast<long long>((seconds + 20) * 60));
    std::remove(c.log.c_str());
  }
  rmdir(dir.c_str());
}

TEST(ProgramStart, WithoutADisplayGlfwInitFails) {
  ChildProcess program({kProgram}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  const ProcessResult result = program.Wait(20);
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.out.find("glfwInit failed\n"), std::string::npos) << result.out;
}

}  // namespace
