// The real program played from start to finish as a person plays it, against the real score
// service: each step is checked from what the player would see (the window's frames, region by
// region) and hear (the captured mix), and from what the game keeps (the state file) and sends
// (the service's tables). A screenshot of every step is kept beside the test's other files.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/e2e/e2e.h"
#include "tests/server/scores_client.h"
#include "tests/support/display.h"
#include "tests/support/save_record.h"

namespace {

// Where things are on the screens, in virtual units (800 × 600 for the 4:3 window).
const Area kWhole{0, 0, 800, 600};
const Area kLogo{230, 85, 340, 70};            // the title logo of both menu pages
const Area kStartGame{212, 387, 200, 25};      // "Start Game" on the menu's entry page
const Area kNormal{331, 487, 144, 32};         // "Normal" on the difficulty page
const Area kNameTitle{212, 150, 413, 44};      // "Enter Your Name"
const Area kPlanetMiddle{300, 250, 200, 100};  // the planet in play, once the camera settles
const Area kScore{340, 0, 120, 36};            // the score readout at the top of play
const Area kQuitIcon{25, 130, 80, 80};         // the pause screen's quit icon
const Area kBackRow{250, 90, 350, 60};         // the options screen's "Back" row
const Area kDebugLine{16, 556, 170, 26};       // the frame-rate line, bottom left
// The first place of each board panel on the difficulty page: name and score.
const Area kOnlineFirst{106, 327, 170, 42};
const Area kLocalFirst{525, 337, 163, 32};
// The end banner's two lines.
const Area kBanner{150, 180, 500, 240};

const Rgb kLoadingBrown{180, 160, 120};
const Rgb kLogoOrange{242, 206, 115};
const Rgb kPaddleGreen{100, 255, 100};
const Rgb kQuitRed{237, 104, 114};
const Rgb kBackRed{197, 29, 29};
const Rgb kPlanetPurple{137, 108, 187};
const Rgb kScoreGreen{69, 174, 75};  // the score readout's digits

bool Loading(const Shot& s) { return s.Share(kWhole, kLoadingBrown, 2) > 0.9; }
bool OnMenu(const Shot& s) { return s.Share(kLogo, kLogoOrange, 40) > 0.05; }
bool OnEntryPage(const Shot& s) { return OnMenu(s) && s.Whiteish(kStartGame) > 0.08; }
bool OnDifficultyPage(const Shot& s) { return OnMenu(s) && s.Whiteish(kNormal) > 0.08; }
bool OnNameEntry(const Shot& s) { return s.Whiteish(kNameTitle) > 0.08; }
bool Playing(const Shot& s) {
  return s.Share(kWhole, {0, 0, 0}, 8) > 0.25 && s.Share(kPlanetMiddle, kPlanetPurple, 40) > 0.3;
}
bool Paused(const Shot& s) {
  return s.Share(kQuitIcon, kQuitRed, 30) > 0.1 && s.Share(kWhole, kPaddleGreen, 8) > 0.001;
}
bool OnOptions(const Shot& s) { return s.Share(kBackRow, kBackRed, 20) > 0.3; }

// The service's first place on a board: the name without its padding, and the score.
std::pair<std::string, int> FirstPlace(int port, int board) {
  const HttpAnswer answer = Get(port, "/Scores.php?Game=0522");
  const std::vector<std::string> fields = AnswerFields(answer.body);
  const size_t f = PlaceField(board, 0);
  if (answer.status != 200 || f + 2 >= fields.size()) return {"", -1};
  std::string name = fields[f + 1];
  name.erase(name.find_last_not_of(' ') + 1);
  return {name, std::atoi(fields[f + 2].c_str())};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The name slots of the record as text (each slot holds the character code − 32).
std::string NameOf(const SaveRecordModel& record) {
  std::string name;
  for (int i = 0; i < 13; ++i) name += static_cast<char>(record.name[i] + 32);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The median loudness of the capture between two times, in seconds from its start.
double MedianLoudness(const std::vector<double>& tenths, double from, double to) {
  const auto first = static_cast<size_t>(std::max(0.0, from * 10));
  const auto last = std::min(tenths.size(), static_cast<size_t>(std::max(0.0, to * 10)));
  if (first >= last) return -1;
  std::vector<double> part(tenths.begin() + first, tenths.begin() + last);
  std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
  return part[part.size() / 2];
}

// The pause screen's toy, read from a frame: the centre of its ring is at (544, 300) and the
// ring's radius is 196 units.
constexpr double kToyX = 544, kToyY = 300, kRing = 196;

// The ball: a white square of 13 units, the only solid white block of its size on the screen
// (the strokes of the title's letters are narrower). False when it is not in the frame.
bool FindBall(const Shot& s, double* x, double* y) {
  // A 4 × 4 grid of samples 3 units apart spans 9 units: stepped by 3, one of its places
  // falls wholly inside the ball wherever the ball is.
  for (double vy = 40; vy < 560; vy += 3) {
    for (double vx = kToyX - 240; vx < kToyX + 240; vx += 3) {
      bool solid = true;
      for (int i = 0; i < 4 && solid; ++i) {
        for (int j = 0; j < 4 && solid; ++j) {
          const Rgb c = s.At(vx + i * 3, vy + j * 3);
          solid = c.r > 245 && c.g > 245 && c.b > 245;
        }
      }
      if (solid) return s.Centre({vx - 8, vy - 8, 26, 26}, {255, 255, 255}, 10, x, y);
    }
  }
  return false;
}

// Degrees clockwise from straight up, as the toy measures them.
double AngleFromToy(double x, double y) { return std::atan2(x - kToyX, kToyY - y) * 180 / M_PI; }

// The middle of the green paddle on the ring, in degrees; NaN when none is seen.
double PaddleAngle(const Shot& s) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int a = 0; a < 360; ++a) {
    const double r = a * M_PI / 180;
    const Rgb c = s.At(kToyX + kRing * std::sin(r), kToyY - kRing * std::cos(r));
    if (std::abs(c.r - kPaddleGreen.r) < 12 && c.g > 240 && std::abs(c.b - kPaddleGreen.b) < 12) {
      sx += std::sin(r);
      sy += std::cos(r);
      ++n;
    }
  }
  return n ? std::atan2(sx, sy) * 180 / M_PI : NAN;
}

// The difference b − a of two angles, in −180..180.
double Turn(double a, double b) { return std::remainder(b - a, 360.0); }

constexpr int kNormalBoard = 2;
constexpr int kMusicSlot = 0, kGamesPlayedSlot = 5, kFrameRateSlot = 22;

class JourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTestDisplay()) << "no test display";
    folder_ = ArtefactsFolder();
  }

  // Keeps the frame as the step's screenshot and returns it.
  const Shot& Keep(const Shot& shot, const std::string& step) {
    shot.Save(folder_ + "/" + step + ".png");
    return shot;
  }

  // Waits for a frame of the step (up to `seconds`), keeps it, and says whether it came.
  bool Reach(Game& game, const std::string& step, bool (*ready)(const Shot&), double seconds = 15) {
    const Shot shot = Keep(game.WaitFor(ready, seconds), step);
    return ready(shot);
  }

  bool ReadRecord(SaveRecordModel* record) {
    return ReadSaveRecord(ReadFile(folder_ + "/.tandemstate"), record);
  }

  // Plays rounds of Normal from the menu's entry page, as many as it takes to shoot a creature
  // (at most six): in each the barrel is brought round to point straight up, where every
  // creature arrives, and shells are fired until one lands on a creature or the round is
  // lost. After a kill the creatures are let through. Returns the rounds played, once the
  // menu is back; `boards` is the difficulty page as it was before the first round.
  int PlayUntilAKill(Game& game, Shot* boards) {
    game.Keys({"Up", "Up", "Up", "Up", "Return"});
    EXPECT_TRUE(Reach(game, "06-difficulty", OnDifficultyPage));
    sleep(2);  // the panels slide in
    *boards = Keep(game.Grab(), "06-difficulty-boards");
    // The banner's backdrop covers the black of space; then the menu comes back.
    const auto over = [](const Shot& s) { return s.Share(kWhole, {0, 0, 0}, 8) < 0.1; };
    for (int round = 1; round <= 6; ++round) {
      game.Keys({"Return"});
      if (!Reach(game, "07-play", Playing)) return round;
      // The barrel turns a degree per update at full deflection: all the way to one side,
      // then back for the 90 updates of a quarter turn.
      game.KeyDown("Left");
      usleep(2000 * 1000);
      game.KeyUp("Left");
      game.KeyDown("Right");
      usleep(1500 * 1000);
      game.KeyUp("Right");
      // A kill adds digits to the score readout ("0" becomes "10" to "70"): the firing
      // stops there.
      const double nothing = game.Grab().Share(kScore, kScoreGreen, 6);
      bool seen = false;
      Shot now = game.Grab();
      for (int i = 0; i < 400 && !seen && !over(now); ++i) {
        game.Keys({"space"}, 80);
        usleep(120 * 1000);
        now = game.Grab();
        seen = now.Share(kScore, kScoreGreen, 6) > 1.3 * nothing;
      }
      if (seen) Keep(now, "08-a-kill");
      EXPECT_TRUE(Reach(game, "09-game-over", over, 120));
      EXPECT_TRUE(Reach(game, "10-back-on-the-menu", OnDifficultyPage, 20));
      // The round is filed and saved by now: a score on the board is the kill, seen or not.
      SaveRecordModel record;
      if (ReadRecord(&record) && record.scores[kNormalBoard * 20] > 0) return round;
    }
    ADD_FAILURE() << "no creature was shot in six rounds";
    return 6;
  }

  void TearDown() override {
    // Nothing stays held on the display for the next test, whatever this one did.
    Xdo({"keyup", "Left", "Right", "space"});
  }

  std::string folder_;
};

TEST_F(JourneyTest, AFirstGameIsFiledSavedAndSentAndTheNextStartShowsItAll) {
  ScoresProcess service(folder_ + "/scores.sqlite");
  const std::string host = "SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(service.port());
  int best = 0;
  Shot empty_boards;
  {
    Game game(folder_, folder_ + "/first.wav", {host});
    ASSERT_TRUE(game.has_window());
    const double started = MonotonicSeconds();
    ASSERT_TRUE(Reach(game, "01-loading", Loading, 10));
    ASSERT_TRUE(Reach(game, "02-menu", OnEntryPage));

    // The name: typed, then its fourth box turned with the wheel (space → "A" → "B").
    game.Keys({"Down", "space"});
    ASSERT_TRUE(Reach(game, "03-name-entry", OnNameEntry));
    game.Type("Kit");
    game.Keys({"Up", "Up"});
    Keep(game.Grab(), "04-name-typed-and-turned");
    game.Keys({"Return"});
    ASSERT_TRUE(Reach(game, "05-menu-with-the-name", OnEntryPage));

    // The options: the music three steps quieter (7 → 4) and the frame-rate line on.
    game.Keys({"Up", "Up", "Up", "Up", "Down", "Down", "Return"});
    ASSERT_TRUE(Reach(game, "05-options", OnOptions));
    game.Keys({"Down", "Down", "Down", "Left", "Left", "Left"});
    game.Keys({"Down", "Down", "Down", "Down", "Return"});
    Keep(game.Grab(), "05-options-changed");
    game.Keys({"Escape"});
    ASSERT_TRUE(Reach(game, "05-menu-after-the-options", OnEntryPage));
    EXPECT_GT(game.Grab().Whiteish(kDebugLine), 0.02) << "the frame-rate line is not shown";

    const double play_from = MonotonicSeconds() - started;
    const int rounds = PlayUntilAKill(game, &empty_boards);
    const double play_to = MonotonicSeconds() - started;

    // Filed and saved: the round is the best and the last of Normal's board.
    SaveRecordModel record;
    ASSERT_TRUE(ReadRecord(&record)) << "the state file is not a whole record";
    best = record.scores[kNormalBoard * 20];
    EXPECT_GT(best, 0);
    EXPECT_EQ(record.scores[kNormalBoard * 20 + 5], best);
    EXPECT_GE(record.scores[kNormalBoard * 20 + 10], 1) << "kills";
    EXPECT_EQ(record.options[kGamesPlayedSlot], rounds);
    EXPECT_EQ(record.options[kMusicSlot], 4);
    EXPECT_EQ(record.options[kFrameRateSlot], 1);
    EXPECT_EQ(NameOf(record), "KitB");

    // Sent: the service has it under the name (the answer may take a moment).
    std::pair<std::string, int> first;
    for (int i = 0; i < 100 && (first = FirstPlace(service.port(), kNormalBoard)).second != best;
         ++i) {
      usleep(100 * 1000);
    }
    EXPECT_EQ(first, std::make_pair(std::string("KitB"), best));

    // The menu's Quit ends the program with status 0 (the round left it on the difficulty
    // page; Escape goes back to the entries).
    game.Keys({"Escape"});
    ASSERT_TRUE(Reach(game, "10-the-entries", OnEntryPage));
    game.Keys({"Down", "Down", "Down", "Down", "Return"});
    const ProcessResult end = game.Wait();
    EXPECT_EQ(end.status, 0) << end.out << end.err;

    // The music played while the round was on.
    const std::vector<double> loudness = LoudnessPerTenth(folder_ + "/first.wav");
    EXPECT_GT(MedianLoudness(loudness, play_from + 3, play_to - 3), 300) << "the round was silent";
  }

  // The next start: the same name, the options as they were left, the local board with the
  // round, and the online panel with the service's table.
  Game game(folder_, folder_ + "/second.wav", {host});
  ASSERT_TRUE(game.has_window());
  ASSERT_TRUE(Reach(game, "11-menu-again", OnEntryPage));
  EXPECT_GT(game.Grab().Whiteish(kDebugLine), 0.02) << "the frame-rate option was lost";
  game.Keys({"Up", "Up", "Up", "Up", "Return"});
  sleep(2);  // the panels slide in
  const Shot boards = Keep(game.Grab(), "12-boards");
  ASSERT_TRUE(OnDifficultyPage(boards));
  // Before the round both boards were empty; now each has a first place.
  EXPECT_GT(boards.Changed(empty_boards, kLocalFirst), 0.02)
      << "the local board's first place is empty";
  EXPECT_GT(boards.Changed(empty_boards, kOnlineFirst), 0.02)
      << "the online board's first place is empty";

  // Full screen (the whole 1280 × 1024 screen of the test display) and back with F11. Each
  // change of mode is a new window; the menu goes on in it.
  game.Keys({"Escape"});
  game.Keys({"F11"});
  ASSERT_TRUE(game.WaitForWindowOfSize(1280, 1024, 10)) << "no full-screen window";
  const auto logo_somewhere = [](const Shot& s) {
    return s.Share({0, 0, 800, 300}, kLogoOrange, 40) > 0.005;
  };
  EXPECT_TRUE(Reach(game, "13-full-screen", logo_somewhere));
  game.Keys({"F11"});
  ASSERT_TRUE(game.WaitForWindowOfSize(640, 480, 10)) << "no window again";
  EXPECT_TRUE(Reach(game, "14-windowed-again", OnEntryPage));

  // Closed by the window manager: status 0, and the state file is as it was.
  const std::string state = ReadFile(folder_ + "/.tandemstate");
  ASSERT_TRUE(RequestWindowClose(game.window()));
  const ProcessResult end = game.Wait();
  EXPECT_EQ(end.status, 0) << end.out << end.err;
  EXPECT_EQ(ReadFile(folder_ + "/.tandemstate"), state);
  SaveRecordModel record;
  ASSERT_TRUE(ReadRecord(&record));
  EXPECT_EQ(record.scores[kNormalBoard * 20], best);
  EXPECT_EQ(record.options[kMusicSlot], 4);
  const ProcessResult stopped = service.Stop();
  EXPECT_EQ(stopped.status, 0);
}

TEST_F(JourneyTest, PauseRallyInTheToyOptionsOverThePauseResumeAndQuitFromThePause) {
  // No name: the game makes no exchange, and the service's address is a closed port anyway.
  Game game(folder_, folder_ + "/game.wav",
            {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(FreePort())});
  ASSERT_TRUE(game.has_window());
  const double started = MonotonicSeconds();
  ASSERT_TRUE(Reach(game, "01-menu", OnEntryPage, 20));
  game.Keys({"Return"});
  ASSERT_TRUE(Reach(game, "02-difficulty", OnDifficultyPage));
  game.Keys({"Return"});
  ASSERT_TRUE(Reach(game, "03-play", Playing));
  const double play_from = MonotonicSeconds() - started;
  sleep(4);
  game.Keys({"Escape"});
  const double pause_from = MonotonicSeconds() - started;
  ASSERT_TRUE(Reach(game, "04-paused", Paused));

  // A rally: the paddle is steered round the ring to where the ball will meet it. Which way a
  // key turns the paddle is read first.
  const double before = PaddleAngle(game.Grab());
  game.KeyDown("Right");
  usleep(300 * 1000);
  game.KeyUp("Right");
  const double after = PaddleAngle(game.Grab());
  ASSERT_FALSE(std::isnan(before) || std::isnan(after)) << "no paddle on the ring";
  ASSERT_GT(std::abs(Turn(before, after)), 20) << "the paddle does not turn";
  const std::string clockwise = Turn(before, after) > 0 ? "Right" : "Left";
  const std::string anticlockwise = clockwise == "Right" ? "Left" : "Right";

  // The ball's track, kept while it is one ball: a sample is compared with the newest one at
  // least a few updates older, as positions change by about a unit an update.
  struct Seen {
    double t, x, y, r;
  };
  std::vector<Seen> track;
  int bounces = 0, best_rally = 0;
  bool outward = false;
  std::string held;
  const double deadline = MonotonicSeconds() + 45;
  while (best_rally < 2 && MonotonicSeconds() < deadline) {
    const Shot shot = game.Grab();
    const double t = MonotonicSeconds();
    double x, y;
    if (!FindBall(shot, &x, &y)) continue;
    const double r = std::hypot(x - kToyX, y - kToyY);
    if (!track.empty() && std::hypot(x - track.back().x, y - track.back().y) > 40) {
      track.clear();  // a new ball from the middle: the rally starts again
      bounces = 0;
      outward = false;
    }
    track.push_back({t, x, y, r});
    const Seen* older = nullptr;
    for (const Seen& s : track) {
      if (s.t <= t - 0.12) older = &s;
    }
    if (!older) continue;
    if (r > older->r + 2) outward = true;
    if (r < older->r - 2) {
      if (outward && older->r > 150) best_rally = std::max(best_rally, ++bounces);
      outward = false;
    }
    // Where the ball's line meets the ring ahead of it, and which way the paddle must turn.
    const double dx = x - older->x, dy = y - older->y, len = std::hypot(dx, dy);
    if (len < 1) continue;
    const double ux = dx / len, uy = dy / len, px = x - kToyX, py = y - kToyY;
    const double b = px * ux + py * uy;
    const double ahead = -b + std::sqrt(std::max(0.0, b * b - (px * px + py * py - kRing * kRing)));
    const double turn = Turn(PaddleAngle(shot), AngleFromToy(x + ux * ahead, y + uy * ahead));
    const std::string want = turn > 8 ? clockwise : turn < -8 ? anticlockwise : "";
    if (want != held) {
      if (!held.empty()) game.KeyUp(held);
      if (!want.empty()) game.KeyDown(want);
      held = want;
    }
  }
  if (!held.empty()) game.KeyUp(held);
  Keep(game.Grab(), "05-rally");
  EXPECT_GE(best_rally, 2) << "the paddle never sent the ball back twice in a row";
  const double pause_to = MonotonicSeconds() - started;

  // The options over the pause (the cursor starts on resume; options is below it), and back.
  game.Keys({"Down", "Return"});
  ASSERT_TRUE(Reach(game, "06-options-over-the-pause", OnOptions));
  game.Keys({"Escape"});
  ASSERT_TRUE(Reach(game, "07-paused-again", Paused));
  // Resume: the round goes on, with its music.
  game.Keys({"Up", "Return"});
  ASSERT_TRUE(Reach(game, "08-resumed", Playing));
  const double resumed = MonotonicSeconds() - started;
  sleep(4);
  const double resumed_to = MonotonicSeconds() - started;

  // Quit from the pause: the banner, then the menu.
  game.Keys({"Escape"});
  ASSERT_TRUE(Reach(game, "09-paused-to-quit", Paused));
  game.Keys({"Up", "Up", "Return"});
  const auto banner = [](const Shot& s) { return s.Whiteish(kBanner) > 0.02 && !Paused(s); };
  EXPECT_TRUE(Reach(game, "10-quit-banner", banner, 10));
  ASSERT_TRUE(Reach(game, "11-menu", OnMenu, 20));

  ASSERT_TRUE(RequestWindowClose(game.window()));
  const ProcessResult end = game.Wait();
  EXPECT_EQ(end.status, 0) << end.out << end.err;
  SaveRecordModel record;
  ASSERT_TRUE(ReadRecord(&record));
  EXPECT_EQ(record.options[kGamesPlayedSlot], 1);

  // The music played in the round, stopped for the pause, and came back with the resume.
  const std::vector<double> loudness = LoudnessPerTenth(folder_ + "/game.wav");
  EXPECT_GT(MedianLoudness(loudness, play_from + 1, pause_from - 0.5), 300);
  EXPECT_LT(MedianLoudness(loudness, pause_from + 1, pause_to), 30);
  EXPECT_GT(MedianLoudness(loudness, resumed + 1, resumed_to - 0.5), 300);
}

}  // namespace
