// The real program from outside: its window, the close button, a fatal signal, and starting
// without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>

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

TEST(ProgramStart, WithoutADisplayGlfwInitFails) {
  ChildProcess program({kProgram}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  const ProcessResult result = program.Wait(20);
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.out.find("glfwInit failed\n"), std::string::npos) << result.out;
}

}  // namespace
