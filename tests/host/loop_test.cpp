// The host's callback gate and its update schedule, driven by a made-up clock: which calls
// reach game code, how many updates each loop pass runs, and what focus changes do.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/game.h"
#include "tests/runtime/collector_fixture.h"

namespace {

// Records every call that passes the gate.
class RecordingDelegate : public KXGameDelegate {
 public:
  std::vector<std::string> calls;
  std::vector<double> update_times;
  std::function<double()> clock;
  std::function<void()> on_update;

  void StartGame() override { calls.push_back("start"); }
  void SuspendGame() override { calls.push_back("suspend"); }
  void ResumeGame() override { calls.push_back("resume"); }
  void UpdateGame() override {
    calls.push_back("update");
    update_times.push_back(clock ? clock() : 0);
    if (on_update) on_update();
  }
  void RenderGame() override { calls.push_back("render"); }
  void KeyEvent(int event, int data) override {
    calls.push_back("key " + std::to_string(event) + " " + std::to_string(data));
  }
  void MouseEvent(int event, int, float, float) override {
    calls.push_back("mouse " + std::to_string(event));
  }
  void TouchEvent(int event, int, float, float) override {
    calls.push_back("touch " + std::to_string(event));
  }
  void MotionEvent(int event, int, float, float, float) override {
    calls.push_back("motion " + std::to_string(event));
  }
  void DiscardGraphics() override { calls.push_back("discard"); }

  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

// A host whose clock moves only when the loop sleeps or the test says so.
class FakeHost : public KXGame {
 public:
  double now = 1000;  // seconds
  bool focused = true;
  int polls = 0, waits = 0;
  std::vector<double> sleeps;
  std::function<void()> on_events;  // what arrives while events are polled

  // A new window has never been seen focused.
  void NewWindow() { _focus = false; }
  // One loop pass: render, then `render_seconds` pass, then the part after the swap.
  void Pass(double render_seconds = 0.001) {
    RenderGame();
    now += render_seconds;
    RunDueUpdates();
  }

 protected:
  double GetTime() override { return now; }
  void Sleep(double seconds) override {
    sleeps.push_back(seconds);
    now += std::floor(seconds * 1000) / 1000;  // whole milliseconds, as the real sleep
  }
  void PollEvents(bool wait) override {
    ++(wait ? waits : polls);
    if (on_events) on_events();
  }
  bool WindowFocused() override { return focused; }
};

class HostLoopTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    delegate = gc_new<RecordingDelegate>();
    delegate->clock = [this] { return host.now; };
    host.SetDelegate(delegate);
  }
  void TearDown() override {
    host.SetDelegate(nullptr);
    CollectorTest::TearDown();
  }

  // Updates that ran during the given number of passes.
  int UpdatesOver(int passes, double render_seconds = 0.001) {
    const int before = delegate->Count("update");
    for (int i = 0; i < passes; ++i) host.Pass(render_seconds);
    return delegate->Count("update") - before;
  }

  FakeHost host;
  RecordingDelegate* delegate = nullptr;
};

// [SECTION] The gate

TEST_F(HostLoopTest, GateGuardsEachCallbackByStartedAndSuspended) {
  struct Case {
    const char* name;
    std::function<void(KXGame&)> call;
    const char* recorded;
    bool before_start, while_running, while_suspended;  // whether it reaches the delegate
  };
  const Case cases[] = {
      {"update", [](KXGame& g) { g.UpdateGame(); }, "update", false, true, false},
      {"render", [](KXGame& g) { g.RenderGame(); }, "render", false, true, true},
      {"key", [](KXGame& g) { g.KeyEvent(1, 65); }, "key 1 65", false, true, true},
      {"mouse", [](KXGame& g) { g.MouseEvent(4, 0, 1, 2); }, "mouse 4", false, true, true},
      {"touch", [](KXGame& g) { g.TouchEvent(7, 0, 1, 2); }, "touch 7", false, true, true},
      {"motion", [](KXGame& g) { g.MotionEvent(10, 0, 1, 2, 3); }, "motion 10", false, true, true},
      {"discard", [](KXGame& g) { g.DiscardGraphics(); }, "discard", false, true, true},
  };
  auto delivered = [&](const Case& c) {
    const size_t before = delegate->calls.size();
    c.call(host);
    return delegate->calls.size() == before + 1 && delegate->calls.back() == c.recorded;
  };
  for (const Case& c : cases) EXPECT_EQ(delivered(c), c.before_start) << c.name << " before start";
  EXPECT_TRUE(delegate->calls.empty());

  host.StartGame();
  host.StartGame();  // only once
  EXPECT_EQ(delegate->Count("start"), 1);
  for (const Case& c : cases) EXPECT_EQ(delivered(c), c.while_running) << c.name << " running";

  host.ResumeGame();  // not suspended: nothing to resume
  host.SuspendGame();
  host.SuspendGame();
  EXPECT_EQ(delegate->Count("suspend"), 1);
  EXPECT_EQ(delegate->Count("resume"), 0);
  for (const Case& c : cases) EXPECT_EQ(delivered(c), c.while_suspended) << c.name << " suspended";
  host.ResumeGame();
  EXPECT_EQ(delegate->Count("resume"), 1);
}

TEST_F(HostLoopTest, CollectionStepFollowsEveryDeliveredCallbackOnly) {
  // A step marks the delegate at once, so a new (unmarked) delegate shows whether one ran.
  host.KeyEvent(1, 65);  // dropped before start: no step either
  EXPECT_EQ(ListOf(delegate), "unmarked");
  host.StartGame();
  EXPECT_EQ(ListOf(delegate), "marked");

  FinishCycle();  // a fresh cycle: the delegate is unmarked again
  EXPECT_EQ(ListOf(delegate), "unmarked");
  host.MouseEvent(6, -1, 3, 4);
  EXPECT_EQ(ListOf(delegate), "marked");
}

TEST_F(HostLoopTest, ACallbackFromInsideAnotherLeavesCollectingToTheOuterOne) {
  host.StartGame();
  std::string during;
  delegate->on_update = [&] {
    FinishCycle();
    host.KeyEvent(2, 65);  // as a window change inside an update releases held keys
    during = ListOf(delegate);
  };
  host.UpdateGame();
  EXPECT_EQ(delegate->Count("key 2 65"), 1);
  EXPECT_EQ(during, "unmarked");  // no step ran while the update was on the stack
  EXPECT_EQ(ListOf(delegate), "marked");
}

// The escaping exception ends the process with the uncaught-exception report.
class ThrowingDelegate : public KXGameDelegate {
 public:
  void UpdateGame() override { throw gc_new<ThrowableObject>(); }
};

TEST(HostGate, EscapingThrowableDiesWithStatusMinusOne) {
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the report goes to standard output; let the death test see it
        FakeHost host;
        host.SetDelegate(gc_new<ThrowingDelegate>());
        host.StartGame();
        host.UpdateGame();
      },
      ::testing::ExitedWithCode(255), "^Tandem Runtime Error : Uncaught Tandem Exception\n$");
}

// [SECTION] The schedule

TEST_F(HostLoopTest, FixedRateRunsOneUpdatePerPeriodAndSleepsUntilDue) {
  host.SetUpdateRate(60);
  host.StartGame();
  const int updates = UpdatesOver(600);
  // 600 passes of a 1 ms render at 60 Hz: one update each, sleeping the rest of the period.
  EXPECT_EQ(updates, 600);
  const std::vector<double>& t = delegate->update_times;
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_NEAR(t[i] - t[i - 1], 1.0 / 60, 0.0011) << "update " << i;
  }
  EXPECT_NEAR(t.back() - t.front(), 599.0 / 60, 0.002);  // the schedule does not drift
  EXPECT_GE(host.sleeps.size(), 590u);
  EXPECT_EQ(host.polls, 600);
}

TEST_F(HostLoopTest, StallRunsFourUpdatesThenDropsTheBacklog) {
  host.SetUpdateRate(60);
  host.StartGame();
  UpdatesOver(10);
  EXPECT_EQ(UpdatesOver(1, 0.5), 4);  // half a second behind: four, not thirty
  const double after_stall = host.now;
  // The schedule restarts from now: the next passes run one update each, on time.
  EXPECT_EQ(UpdatesOver(60), 60);
  EXPECT_NEAR(host.now - after_stall, 60.0 / 60, 0.02);
}

TEST_F(HostLoopTest, ShortStallIsCaughtUp) {
  host.SetUpdateRate(60);
  host.StartGame();
  UpdatesOver(10);
  const double behind = 2.5 / 60;
  EXPECT_EQ(UpdatesOver(1, behind), 2);  // the two that fell due, then back on schedule
  EXPECT_EQ(UpdatesOver(1), 1);
}

TEST_F(HostLoopTest, RateZeroRunsOneUpdatePerRenderAndNeverSleeps) {
  host.SetUpdateRate(0);
  host.StartGame();
  EXPECT_EQ(UpdatesOver(50, 0.0001), 50);
  EXPECT_EQ(UpdatesOver(5, 1.0), 5);  // slow frames do not bring extra updates either
  EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(HostLoopTest, SetUpdateRateInsideAnUpdateEndsTheBurst) {
  host.SetUpdateRate(60);
  host.StartGame();
  UpdatesOver(5);
  delegate->on_update = [&] { host.SetUpdateRate(60); };
  EXPECT_EQ(UpdatesOver(1, 0.5), 1);  // behind by 30 periods, yet only the one update
  delegate->on_update = nullptr;
  EXPECT_EQ(UpdatesOver(1, 0.0), 1);  // a fresh schedule: no backlog to catch up
}

TEST_F(HostLoopTest, InputPolledInAPassReachesGameCodeBeforeItsUpdates) {
  host.SetUpdateRate(60);
  host.StartGame();
  host.on_events = [&] { host.KeyEvent(1, 32); };
  host.Pass();
  ASSERT_GE(delegate->calls.size(), 3u);
  const std::vector<std::string> tail(delegate->calls.end() - 3, delegate->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"render", "key 1 32", "update"}));
}

// [SECTION] Focus and suspension

TEST_F(HostLoopTest, FocusLossSuspendsAndRegainResumesWithAFreshSchedule) {
  host.SetUpdateRate(60);
  host.StartGame();
  UpdatesOver(10);

  host.focused = false;
  EXPECT_EQ(UpdatesOver(1), 0);
  EXPECT_EQ(delegate->Count("suspend"), 1);
  const int renders = delegate->Count("render");
  // Suspended: each pass waits for an event, renders once and updates nothing.
  EXPECT_EQ(UpdatesOver(3, 2.0), 0);
  EXPECT_EQ(host.waits, 3);
  EXPECT_EQ(delegate->Count("render"), renders + 3);

  host.focused = true;
  EXPECT_EQ(UpdatesOver(1), 1);  // six seconds away, but no catch-up burst
  EXPECT_EQ(delegate->Count("resume"), 1);
  EXPECT_EQ(UpdatesOver(10), 10);
}

TEST_F(HostLoopTest, ANewWindowNeverFocusedDoesNotSuspend) {
  host.SetUpdateRate(60);
  host.StartGame();
  host.NewWindow();
  host.focused = false;
  EXPECT_EQ(UpdatesOver(5), 5);
  EXPECT_EQ(delegate->Count("suspend"), 0);
  host.focused = true;
  UpdatesOver(1);
  host.focused = false;  // now it has been seen focused
  EXPECT_EQ(UpdatesOver(1), 0);
  EXPECT_EQ(delegate->Count("suspend"), 1);
}

}  // namespace
