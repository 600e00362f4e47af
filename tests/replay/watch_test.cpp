// slingward --replay FILE in its window on the test display: the recorded game plays to its end
// and the program ends with status 0, having saved and sent nothing; the window's close button
// or Escape ends it earlier; a replay of other data files, or none at all, is refused.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/display.h"
#include "tests/support/x11_window.h"

namespace {

class ReplayWatchTest : public SimRunTest {
 protected:
  // A short game recorded by the sim: Normal, one shot, quit from the pause screen after
  // `play` updates. Its replay is left in replays/last.replay.
  void RecordShortGame(int play) {
    const int u = kMenuUp;
    std::string script = Tap(u, 13) + Tap(u + 6, 13) + Tap(u + 40, 32);
    const int quit = u + 12 + play;
    script += Tap(quit, 27) + Tap(quit + 6, 38) + Tap(quit + 12, 38) + Tap(quit + 18, 13);
    const ProcessResult r = Run(
        {"--updates", std::to_string(quit + 150), "--script", WriteScript("short.txt", script)});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::ifstream(Path("replays/last.replay")).good());
    // Nothing of the recording run is left but its replay.
    std::remove(Path(".tandemstate").c_str());
    std::rename(Path("replays/last.replay").c_str(), Path("game.replay").c_str());
    std::remove(Path("replays").c_str());
  }

  std::unique_ptr<ChildProcess> Watch(const std::string& file) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{SLINGWARD_PATH, "--replay", file},
        std::vector<std::string>{"DISPLAY=" + TestDisplay(), "ALSOFT_DRIVERS=null",
                                 "SLINGWARD_SCORE_HOST=127.0.0.1:9"},
        Path(""));
  }

  // Neither a state file nor a replay was written by the watching program.
  void ExpectNothingSaved() {
    EXPECT_FALSE(std::ifstream(Path(".tandemstate")).good());
    EXPECT_FALSE(std::ifstream(Path("replays/last.replay")).good());
  }
};

TEST_F(ReplayWatchTest, AReplayPlaysInTheWindowToItsEnd) {
  ASSERT_TRUE(UseTestDisplay()) << "no test display";
  RecordShortGame(120);
  auto game = Watch(Path("game.replay"));
  const X11WindowInfo window = WaitForWindow("Slingward", 20);
  ASSERT_NE(window.id, 0u);
  const ProcessResult r = game->Wait(60);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("does not reproduce"), std::string::npos) << r.err;
  ExpectNothingSaved();
}

TEST_F(ReplayWatchTest, TheCloseButtonAndEscapeEndWatching) {
  ASSERT_TRUE(UseTestDisplay()) << "no test display";
  RecordShortGame(3000);  // about a minute of play: longer than either wait below
  for (const bool close_button : {true, false}) {
    SCOPED_TRACE(close_button ? "close button" : "Escape");
    auto game = Watch(Path("game.replay"));
    const X11WindowInfo window = WaitForWindow("Slingward", 20);
    ASSERT_NE(window.id, 0u);
    if (close_button) {
      EXPECT_TRUE(RequestWindowClose(window.id));
    } else {
      const ProcessResult key = RunProcess(
          {"/usr/bin/xdotool", "key", "--window", std::to_string(window.id), "Escape"}, "", 10);
      EXPECT_EQ(key.status, 0) << key.err;
    }
    const ProcessResult r = game->Wait(20);
    EXPECT_FALSE(r.timed_out) << "watching went on";
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectNothingSaved();
  }
}

TEST_F(ReplayWatchTest, AReplayOfOtherDataIsRefused) {
  ASSERT_TRUE(UseTestDisplay()) << "no test display";
  RecordShortGame(60);
  std::ifstream in(Path("game.replay"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  replay::Replay r;
  std::string reason;
  ASSERT_TRUE(replay::Decode(bytes, &r, &reason)) << reason;
  r.head.data_digest = "00000000000000ff";
  std::vector<uint8_t> other;
  ASSERT_TRUE(replay::Encode(r, true, &other, &reason));
  std::ofstream(Path("other.replay"), std::ios::binary)
      .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
  const ProcessResult result =
      RunProcess({SLINGWARD_PATH, "--replay", Path("other.replay")}, "", 20);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("other.replay: recorded with other data files"), std::string::npos)
      << result.err;
  const ProcessResult missing =
      RunProcess({SLINGWARD_PATH, "--replay", Path("none.replay")}, "", 20);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.replay: cannot be read"), std::string::npos) << missing.err;
}

}  // namespace
