// The frame-time log driven by the host's real loop pass on a made-up clock: what each line
// says about the pass it stands for, when lines reach the file, and a log that cannot be
// written.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/frame_log.h"
#include "host/game.h"
#include "tests/runtime/collector_fixture.h"

namespace {

const char* const kHeader =
    "pass t_s updates dropped work_ms render_ms swap_ms events_ms update_ms sleep_ms";

// A host whose clock moves only when the loop's parts say so: the render, the swap and each
// update take the time the test sets, and a sleep takes whole milliseconds as the real one.
class TimedHost : public KXGame {
 public:
  double now = 100;
  double swap_cost = 0;
  bool focused = true;

  double Now() { return GetTime(); }

 protected:
  double GetTime() override { return now; }
  void Sleep(double seconds) override { now += std::floor(seconds * 1000) / 1000; }
  void SwapBuffers() override { now += swap_cost; }
  bool WindowFocused() override { return focused; }
};

class TimedDelegate : public KXGameDelegate {
 public:
  explicit TimedDelegate(TimedHost* host) : host_(host) {}
  double render_cost = 0, update_cost = 0;
  int updates = 0;
  void RenderGame() override { host_->now += render_cost; }
  void UpdateGame() override {
    host_->now += update_cost;
    ++updates;
  }

 private:
  TimedHost* host_;
};

// One line of the log, its columns as numbers.
struct Line {
  long long pass = 0;
  double t_s = 0;
  int updates = 0, dropped = 0;
  double work = 0, render = 0, swap = 0, events = 0, update = 0, sleep = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines after the header; the header must be the first line.
std::vector<Line> ReadLines(const std::string& path) {
  std::istringstream text(ReadFile(path));
  std::string row;
  std::vector<Line> lines;
  if (!std::getline(text, row)) return lines;
  EXPECT_EQ(row, kHeader);
  while (std::getline(text, row)) {
    Line l;
    std::istringstream in(row);
    in >> l.pass >> l.t_s >> l.updates >> l.dropped >> l.work >> l.render >> l.swap >> l.events >>
        l.update >> l.sleep;
    EXPECT_TRUE(in && in.peek() == EOF) << "line: " << row;
    lines.push_back(l);
  }
  return lines;
}

class FrameLogTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    char dir_template[] = "/tmp/frame_log_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
    path = dir + "/frames.txt";
    delegate = gc_new<TimedDelegate>(&host);
    host.SetDelegate(delegate);
    host.StartGame();
  }
  void TearDown() override {
    host.SetFrameLog(nullptr);
    host.SetDelegate(nullptr);
    std::remove(path.c_str());
    rmdir(dir.c_str());
    CollectorTest::TearDown();
  }

  TimedHost host;
  TimedDelegate* delegate = nullptr;
  std::string dir, path;
};

TEST_F(FrameLogTest, EachPassWritesItsUpdatesDropsAndTheTimeOfEachPart) {
  // Eight updates a second: 125 ms apart. Times are whole binary fractions of a second, so
  // the clock adds them up exactly.
  host.SetUpdateRate(8);
  host.swap_cost = 1.0 / 256;
  delegate->update_cost = 1.0 / 512;
  const double log_start = host.Now();
  host.SetFrameLog(KXFrameLog::Open(path, log_start));
  ASSERT_NE(host.FrameLog(), nullptr);

  const struct Pass {
    const char* what;
    double render;  // seconds
    bool focused;
    int updates, dropped;
  } passes[] = {
      {"first pass: the schedule starts, nothing to sleep", 1.0 / 128, true, 1, 0},
      {"on time: sleeps until the update is due", 1.0 / 128, true, 1, 0},
      // The next update is due 0.25 s after the first, and the render ends about 1.13 s
      // after it: the eight slots due from 0.25 s to 1.125 s are four run and four dropped.
      {"a one-second stall", 1.0, true, 4, 4},
      {"after the drop the schedule starts again", 1.0 / 128, true, 1, 0},
      {"suspended: no update", 1.0 / 128, false, 0, 0},
      {"resumed with a fresh schedule", 1.0 / 128, true, 1, 0},
  };
  struct Expected {
    double start, render, swap, sleep, update;
  };
  std::vector<Expected> expected;
  for (const Pass& p : passes) {
    delegate->render_cost = p.render;
    host.focused = p.focused;
    const double start = host.Now();
    const int updates_before = delegate->updates;
    host.RunPass();
    // Sleep is what the pass did not spend in its parts.
    const int ran = delegate->updates - updates_before;
    const double update = ran * delegate->update_cost;
    const double sleep = host.Now() - start - p.render - host.swap_cost - update;
    expected.push_back({start - log_start, p.render, host.swap_cost, sleep, update});
  }
  EXPECT_EQ(host.FrameLog()->Passes(), static_cast<int64_t>(std::size(passes)));
  host.SetFrameLog(nullptr);

  const std::vector<Line> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), std::size(passes));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(passes[i].what);
    const Line& l = lines[i];
    const Expected& e = expected[i];
    EXPECT_EQ(l.pass, static_cast<long long>(i + 1));
    EXPECT_EQ(l.updates, passes[i].updates);
    EXPECT_EQ(l.dropped, passes[i].dropped);
    EXPECT_NEAR(l.t_s, e.start, 0.0005);
    EXPECT_NEAR(l.render, e.render * 1000, 0.0005);
    EXPECT_NEAR(l.swap, e.swap * 1000, 0.0005);
    EXPECT_NEAR(l.update, e.update * 1000, 0.0005);
    EXPECT_NEAR(l.sleep, e.sleep * 1000, 0.0005);
    EXPECT_NEAR(l.events, 0, 0.0005);
    EXPECT_NEAR(l.work, l.render + l.swap + l.events + l.update, 0.002);
  }
  EXPECT_GT(lines[1].sleep, 100);  // the on-time pass slept most of its 125 ms
}

TEST_F(FrameLogTest, OneUpdatePerPassWithoutARateAndMarksOutsideAPassOpenOne) {
  host.SetUpdateRate(0);
  host.SetFrameLog(KXFrameLog::Open(path, host.Now()));
  ASSERT_NE(host.FrameLog(), nullptr);
  for (int i = 0; i < 3; ++i) host.RunPass();
  // A loop that renders on its own reaches only the marks of RunDueUpdates: each still
  // writes a line, its render and swap empty.
  delegate->render_cost = 0.5;
  host.RenderGame();
  host.RunDueUpdates();
  host.SetFrameLog(nullptr);

  const std::vector<Line> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 4u);
  for (const Line& l : lines) {
    EXPECT_EQ(l.updates, 1);
    EXPECT_EQ(l.dropped, 0);
  }
  EXPECT_EQ(lines[3].render, 0);
  EXPECT_NEAR(lines[3].t_s, 0.5, 0.0005);
}

TEST_F(FrameLogTest, LinesReachTheFileWithinASecondWhileTheLogIsOpen) {
  host.SetUpdateRate(60);
  host.SetFrameLog(KXFrameLog::Open(path, host.Now()));
  ASSERT_NE(host.FrameLog(), nullptr);
  // Under a second of passes may still sit in the buffer; one more second must not.
  const double start = host.Now();
  while (host.Now() - start < KXFrameLog::kFlushSeconds + 0.1) host.RunPass();
  const int64_t passes = host.FrameLog()->Passes();
  const std::vector<Line> lines = ReadLines(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.back().t_s, KXFrameLog::kFlushSeconds - 0.1);
  EXPECT_LE(static_cast<int64_t>(lines.size()), passes);
}

TEST_F(FrameLogTest, AnUnwritablePathIsReportedOnceAndTheLoopRunsOn) {
  const std::string cases[] = {dir + "/no-such-folder/frames.txt", dir};
  host.SetUpdateRate(60);
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    ASSERT_EQ(setenv(KXFrameLog::kEnvironmentVariable, bad.c_str(), 1), 0);
    testing::internal::CaptureStderr();
    host.SetFrameLog(KXFrameLog::FromEnvironment(host.Now()));
    const int before = delegate->updates;
    for (int i = 0; i < 30; ++i) host.RunPass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.FrameLog(), nullptr);
    EXPECT_EQ(delegate->updates - before, 30);
    EXPECT_EQ(err.rfind("slingward: " + bad + ": cannot write the frame log: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  unsetenv(KXFrameLog::kEnvironmentVariable);
}

TEST_F(FrameLogTest, TheEnvironmentVariableChoosesTheFile) {
  const struct {
    bool set;
    const char* value;
    bool logs;
  } cases[] = {{false, "", false}, {true, "", false}, {true, "frames", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set ? std::string("set to '") + c.value + "'" : "unset");
    const std::string value = *c.value ? path : "";
    if (c.set) {
      ASSERT_EQ(setenv(KXFrameLog::kEnvironmentVariable, value.c_str(), 1), 0);
    } else {
      ASSERT_EQ(unsetenv(KXFrameLog::kEnvironmentVariable), 0);
    }
    testing::internal::CaptureStderr();
    std::unique_ptr<KXFrameLog> log = KXFrameLog::FromEnvironment(host.Now());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log != nullptr, c.logs);
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.logs);
  }
  unsetenv(KXFrameLog::kEnvironmentVariable);
}

}  // namespace
