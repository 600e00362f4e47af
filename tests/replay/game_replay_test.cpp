// Replays of real games: slingward-sim plays scripted games (random input through the menus,
// play, the pause screen, the options over it, window resizes and focus loss), the game keeps
// each as replays/last.replay, and slingward-verify re-runs it. A genuine replay verifies to
// the result the game filed; one changed in any way does not, and says why. The sim plays a
// replay back with the same dump rows as the recorded run, and the game keeps its best.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/save_record.h"

namespace {

constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kUp = 38, kRight = 39, kDown = 40,
              kF11 = 122;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The value of "key" in a one-line JSON object of the verifier: a number, true/false, or the
// text of a string (escapes kept as written).
std::string JsonField(const std::string& line, const std::string& key) {
  const std::string head = "\"" + key + "\":";
  size_t at = line.find(head);
  if (at == std::string::npos) return "<missing>";
  at += head.size();
  if (line[at] == '"') {
    std::string text;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\') text += line[i++];
      text += line[i];
    }
    return text;
  }
  const size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

// What a scripted game does besides steering and firing.
struct Plan {
  const char* name;
  uint32_t seed;
  int board_moves;   // Down presses on the difficulty list (from Normal): 0 Normal, 1 Hard, 2 Easy
  bool menus_first;  // options, credits and the name entry on the main menu first
  bool pause_options;  // pauses, the options screen over the pause (a volume, full screen)
  bool window;         // the window resized, wide and tall, and the focus lost and regained
  bool pointer;        // the barrel dragged with the mouse, and clicks
  int play_updates;    // updates of random play before the game is quit from the pause screen
  int games = 1;       // games played in one run, one after the other; the last is verified
};

// Random input for one game, from the main menu to the end banner and back, as a sim script.
// `u` is the first update; it ends past the game.
std::string GameScript(const Plan& plan, int& u) {
  std::mt19937 rng(plan.seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string s;
  if (plan.menus_first) {
    s += Taps(u, {kDown, kDown, kEnter});  // Options
    s += Taps(u, {kDown, kRight, kRight, kEscape});
    s += Taps(u, {kDown, kEnter});  // Credits
    u += 40;
    s += Taps(u, {kEscape, kUp, kUp, kUp, kDown, kEnter});  // the name entry
    for (const char c : std::string("Ada")) s += Typed(u, c);
    s += Taps(u, {kEnter, kUp, kUp, kUp});
    u += 20;
  }
  s += Taps(u, {kEnter});
  std::vector<int> moves(size_t(plan.board_moves), kDown);
  moves.push_back(kEnter);
  s += Taps(u, moves);
  const int end = u + plan.play_updates;
  while (u < end) {
    const int what = pick(0, 99);
    if (what < 35) {
      // Steer: a direction held for a while.
      const int key = pick(0, 1) ? kLeft : kRight, held = pick(2, 40);
      s += std::to_string(u) + " key down " + std::to_string(key) + "\n";
      s += std::to_string(u + held) + " key up " + std::to_string(key) + "\n";
      u += held + pick(1, 10);
    } else if (what < 75) {
      s += Tap(u, kSpace);
      u += pick(3, 20);
    } else if (what < 83 && plan.pause_options) {
      s += Taps(u, {kEscape});
      s += Taps(u, {kDown, kEnter});  // Options, over the pause
      s += Taps(u, {kDown, kDown, kLeft, kDown, kRight});
      if (pick(0, 3) == 0) s += Taps(u, {kUp, kUp, kUp, kEnter});  // Fullscreen
      s += Taps(u, {kEscape, kEscape});                            // close the options, resume
    } else if (what < 90 && plan.window) {
      const int w = pick(300, 1400), h = pick(300, 1100);
      s += std::to_string(u) + " resize " + std::to_string(w) + " " + std::to_string(h) + "\n";
      u += pick(2, 30);
      if (pick(0, 1)) {
        s += std::to_string(u) + " focus lost\n";
        u += pick(1, 40);
        s += std::to_string(u) + " focus gained\n";
        u += pick(1, 5);
      }
      if (pick(0, 5) == 0) s += Taps(u, {kF11});
    } else if (plan.pointer) {
      const int x = pick(100, 500), y = pick(100, 400), d = pick(-120, 120);
      s +=
          std::to_string(u) + " mouse down 1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
      for (int k = 1; k <= 4; ++k) {
        s += std::to_string(u + 3 * k) + " mouse move " + std::to_string(x + d * k / 4) + " " +
             std::to_string(y) + "\n";
      }
      s += std::to_string(u + 15) + " mouse up 1 " + std::to_string(x + d) + " " +
           std::to_string(y) + "\n";
      u += 20;
    } else {
      u += pick(1, 15);
    }
  }
  // Quit from the pause screen: the game is filed as finished (or it ended already, and these
  // keys act on the menu's difficulty list, which Escape leaves again).
  s += Taps(u, {kEscape, kUp, kUp, kEnter});
  u += 150;
  s += Taps(u, {kEscape});
  u += 30;
  return s;
}

// A game as the sim played and recorded it.
struct Recorded {
  std::vector<SimJsonObject> dump;
  int start = -1;              // the update that started the last game filed (p_GotoGame)
  int filed = -1;              // the update that filed it
  int updates = 0;             // the updates from start to filed, suspended passes not counted
  std::vector<uint8_t> bytes;  // replays/last.replay afterwards
};

// The plan's games one after another, each with its own seed, from update `u` (moved past them).
std::string PlanScript(const Plan& plan, int& u) {
  std::string script;
  for (int g = 0; g < plan.games; ++g) {
    Plan next = plan;
    next.seed += 1000 * g;
    script += GameScript(next, u);
  }
  return script;
}

class ReplayGameTest : public SimScriptTest {
 protected:
  // A player with an identity, a name and three games played, so that every run starts alike.
  void WritePlayer() {
    SaveRecordModel m;
    for (const auto& [slot, value] : {std::pair{0, 7}, {1, 7}, {6, 522}, {11, 1}, {12, 1}}) {
      m.options[size_t(slot)] = value;
    }
    m.options[5] = 3;
    const char* name = "Tester";
    for (int j = 0; j < 6; ++j) m.name[size_t(j)] = name[j] - 32;
    m.id_a = 20260101;
    m.id_b = 120000123;
    std::ofstream(Path(".tandemstate"), std::ios::binary | std::ios::trunc) << m.Text();
    std::remove(Path("replays/last.replay").c_str());
  }

  Recorded Record(const Plan& plan) {
    WritePlayer();
    int u = kMenuUp;
    const std::string script = PlanScript(plan, u);
    Recorded r;
    r.dump = Play(script, u);
    for (size_t k = 1; k < r.dump.size(); ++k) {
      if (Field(r.dump[k], "plays") > Field(r.dump[k - 1], "plays")) r.filed = int(k);
    }
    if (r.filed < 0) return r;
    for (int k = r.filed; k > 0 && r.start < 0; --k) {
      if (Field(r.dump[size_t(k - 1)], "mode") == 11) r.start = k;
    }
    for (int k = r.start; k <= r.filed; ++k)
      r.updates += !r.dump[size_t(k)].at("suspended").boolean;
    r.bytes = ReadBytes(Path("replays/last.replay"));
    return r;
  }

  // Runs the verifier on the files; its lines and exit status.
  ProcessResult Verify(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {SLINGWARD_VERIFY_PATH};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunProcess(argv, "", 120);
  }
};

// [SECTION] Round trips

TEST_F(ReplayGameTest, ScriptedGamesVerifyToTheirFiledResult) {
  const Plan plans[] = {
      {"keys only, Normal", 11, 0, false, false, false, false, 900},
      {"the second game of a run", 21, 0, false, true, true, true, 700, 2},
      {"menus first, then Hard", 12, 1, true, false, false, false, 700},
      {"pause and the options over it, Easy", 13, 2, false, true, false, false, 1200},
      {"resizes, full screen and focus loss", 14, 0, false, false, true, false, 1200},
      {"the pointer drags the barrel", 15, 1, false, false, false, true, 900},
      {"all of it", 16, 2, true, true, true, true, 1500, 2},
  };
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.name);
    const Recorded r = Record(plan);
    ASSERT_GE(r.filed, 0) << "no game was filed";
    ASSERT_GE(r.start, 0);
    const ProcessResult v = Verify({Path("replays/last.replay")});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(JsonField(v.out, "ok"), "true") << v.out;
    EXPECT_EQ(JsonField(v.out, "reason"), "");
    EXPECT_EQ(JsonField(v.out, "board"), std::to_string(Field(r.dump[size_t(r.filed)], "type")));
    // The update before the filing shows the score and kills filed (filing clears nothing).
    const SimJsonObject& end = r.dump[size_t(r.filed - 1)];
    EXPECT_EQ(JsonField(v.out, "score"), std::to_string(Field(end, "score")));
    EXPECT_EQ(JsonField(v.out, "kills"), std::to_string(Field(end, "kills")));
    EXPECT_EQ(JsonField(v.out, "identity"), "20260101120000123");
    EXPECT_EQ(JsonField(v.out, "updates"), std::to_string(r.updates));
  }
}

}  // namespace

namespace {

// A game with kills (the barrel dragged with the mouse on Hard) whose replay is changed.
const Plan kKills = {"the pointer drags the barrel", 15, 1, false, false, false, true, 900};

struct Change {
  const char* name;
  void (*change)(replay::Replay&);
  const char* reason;  // the start of the verifier's reason
};

// A re-run that went another way files another result, or does not end where the replay does,
// or before either asks for input the recorded run did not (more smoke, say, reads the clock
// more often).
constexpr const char* kWentAnotherWay = "*";

// The key event of the last Enter pressed: the one that chose Quit on the pause screen.
replay::Event& QuitKey(replay::Replay& r) {
  for (auto e = r.events.rbegin(); e != r.events.rend(); ++e) {
    if (e->kind == replay::kEventKey && e->a == 1 && e->b == kEnter) return *e;
  }
  return r.events.front();
}

TEST_F(ReplayGameTest, ChangedReplaysDoNotVerifyAndSayWhy) {
  const Recorded r = Record(kKills);
  ASSERT_GT(r.bytes.size(), 0u);
  replay::Replay genuine;
  std::string reason;
  ASSERT_TRUE(replay::Decode(r.bytes, &genuine, &reason)) << reason;
  ASSERT_GT(genuine.head.kills, 0) << "the game to change has kills";
  const Change changes[] = {
      {"the Enter that quits turned into Q", [](replay::Replay& x) { QuitKey(x).b = 'Q'; },
       kWentAnotherWay},
      // The first run is the render's before the game starts; the second is the clock of the
      // update that starts it, which seeds it.
      {"the clock that seeds the game one millisecond on",
       [](replay::Replay& x) { ++x.streams[replay::kStreamClock].values[1]; }, kWentAnotherWay},
      {"every shot taken out",
       [](replay::Replay& x) {
         for (replay::Event& e : x.events) {
           if (e.kind == replay::kEventKey && e.b == kSpace) e.b = 'Q';
         }
       },
       kWentAnotherWay},
      {"a higher score claimed", [](replay::Replay& x) { x.head.score += 10; }, "the re-run filed"},
      {"more kills claimed", [](replay::Replay& x) { ++x.head.kills; }, "the re-run filed"},
      {"another board claimed", [](replay::Replay& x) { x.head.board = 1; }, "the re-run filed"},
      {"another player's identity",
       [](replay::Replay& x) { x.head.identity = "20251224093000777"; }, kWentAnotherWay},
      {"cut short by 100 updates",
       [](replay::Replay& x) {
         x.head.updates -= 100;
         x.streams[replay::kStreamRenders].counts.back() -= 100;
         while (!x.events.empty() && x.events.back().update >= x.head.updates) x.events.pop_back();
       },
       "the game did not end within the replay"},
      {"recorded with other data files",
       [](replay::Replay& x) { x.head.data_digest = "0123456789abcdef"; },
       "recorded with other data files"},
      {"recorded by another version", [](replay::Replay& x) { x.head.game_version = "0.9"; },
       "recorded by version 0.9"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    replay::Replay changed = genuine;
    c.change(changed);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(replay::Encode(changed, true, &bytes, &reason)) << reason;
    WriteBytes(Path("changed.replay"), bytes);
    const ProcessResult v = Verify({Path("changed.replay")});
    EXPECT_EQ(v.status, 1) << v.out << v.err;
    EXPECT_EQ(JsonField(v.out, "ok"), "false") << v.out;
    const std::string why = JsonField(v.out, "reason");
    if (c.reason == kWentAnotherWay) {
      EXPECT_TRUE(why.rfind("the re-run filed", 0) == 0 ||
                  why.rfind("the game did not end within the replay", 0) == 0 ||
                  why.rfind("the input does not fit the game at update", 0) == 0)
          << v.out;
    } else {
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << v.out;
    }
    EXPECT_EQ(JsonField(v.out, "identity"), changed.head.identity);
  }
  // The genuine file beside a damaged one: a line each, in order, and exit 1.
  std::vector<uint8_t> cut = r.bytes;
  cut.resize(cut.size() - 10);
  WriteBytes(Path("cut.replay"), cut);
  const ProcessResult both = Verify({Path("replays/last.replay"), Path("cut.replay")});
  EXPECT_EQ(both.status, 1);
  const size_t newline = both.out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string first = both.out.substr(0, newline), second = both.out.substr(newline + 1);
  EXPECT_EQ(JsonField(first, "ok"), "true") << first;
  EXPECT_EQ(JsonField(second, "ok"), "false") << second;
  EXPECT_EQ(JsonField(second, "reason"), "truncated") << second;
  EXPECT_EQ(JsonField(second, "score"), "0") << "no claims read from a damaged file";
}

TEST_F(ReplayGameTest, TheVerifierTakesFilesAndADataFolderOnly) {
  EXPECT_EQ(Verify({}).status, 2);
  EXPECT_EQ(Verify({"--frobnicate", "x"}).status, 2);
  EXPECT_EQ(Verify({"--data"}).status, 2);
  WriteScript("not.replay", "SWRP but not a replay at all");
  const ProcessResult v = Verify({Path("not.replay"), Path("missing.replay")});
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.out.find("\"reason\":\"unsupported format "), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("\"reason\":\"cannot be read: "), std::string::npos) << v.out;
  // Another data folder: every replay recorded with the game's own data is refused.
  const Recorded r = Record(kKills);
  WriteScript("otherdata/x.png", "not the game's data");
  const ProcessResult other = Verify({"--data", Path("otherdata"), Path("replays/last.replay")});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(JsonField(other.out, "reason").rfind("recorded with other data files", 0), 0u)
      << other.out;
}

// [SECTION] Watching

TEST_F(ReplayGameTest, TheSimPlaysAReplayWithTheRecordedRunsDumpRows) {
  const Plan plan = {"all of it", 16, 2, true, true, true, true, 1500};
  const Recorded r = Record(plan);
  ASSERT_GE(r.filed, 0);
  const ProcessResult watched =
      Run({"--replay", Path("replays/last.replay"), "--dump", Path("watched.jsonl")});
  EXPECT_EQ(watched.status, 0) << watched.err;
  std::vector<SimJsonObject> rows;
  for (const std::string& line : ReadLines(Path("watched.jsonl"))) {
    const auto row = ParseDumpLine(line);
    ASSERT_TRUE(row);
    rows.push_back(*row);
  }
  // The watched run loads, then plays the replay's updates from its start: its rows from the
  // start on are the recorded run's, suspended passes left out (a replay has no updates there).
  const int start = FirstWhere(rows, "mode", 11) + 1;
  ASSERT_GT(start, 0);
  std::vector<const SimJsonObject*> recorded;
  for (int k = r.start; k <= r.filed; ++k) {
    if (!r.dump[size_t(k)].at("suspended").boolean) recorded.push_back(&r.dump[size_t(k)]);
  }
  ASSERT_EQ(rows.size() - size_t(start), recorded.size()) << "the watched run ends with the filing";
  int compared = 0;
  for (size_t k = 0; k < recorded.size(); ++k) {
    SCOPED_TRACE("update " + std::to_string(k) + " of the replay");
    for (const auto& [key, value] : *recorded[k]) {
      // Numbering differs; the first update's list is still the menu's in the recorded run
      // (nothing is drawn while a game is set up) and empty in the watched one; the score
      // exchange and the saves are the recorded run's own (a replay sends and saves nothing).
      if (key == "u" || (key == "entries" && k == 0) || key == "saves" || key == "can_send")
        continue;
      const SimJsonValue& w = rows[size_t(start) + k].at(key);
      EXPECT_TRUE(w.type == value.type && w.number == value.number && w.boolean == value.boolean &&
                  w.ints == value.ints)
          << key;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000 * 30);
}

// [SECTION] The files

TEST_F(ReplayGameTest, TheBestIsKeptOnlyWhenItsBoardsBestIsBeaten) {
  // A game with kills on Hard: the board's first best, kept as best-3 and as last.
  const Recorded first = Record(kKills);
  ASSERT_GE(first.filed, 0);
  ASSERT_GT(Field(first.dump[size_t(first.filed - 1)], "score"), 0);
  EXPECT_EQ(ReadBytes(Path("replays/best-3.replay")), first.bytes);
  for (const int board : {1, 2}) {
    EXPECT_FALSE(std::ifstream(Path("replays/best-" + std::to_string(board) + ".replay")).good());
  }
  // A lower score on Hard from the same state: last.replay is the new game, best-3 the old.
  int u = kMenuUp;
  const Plan worse = {"no kills", 17, 1, false, false, false, false, 300};
  const std::string script = GameScript(worse, u);
  Play(script, u);
  const std::vector<uint8_t> last = ReadBytes(Path("replays/last.replay"));
  replay::Replay second;
  std::string reason;
  ASSERT_TRUE(replay::Decode(last, &second, &reason)) << reason;
  EXPECT_EQ(second.head.board, 3);
  EXPECT_LT(second.head.score, Field(first.dump[size_t(first.filed - 1)], "score"));
  EXPECT_NE(last, first.bytes);
  EXPECT_EQ(ReadBytes(Path("replays/best-3.replay")), first.bytes);
  // The replay files, the mark of the best not yet taken by the score service (the run's
  // service refuses connections), and no temporary file left beside them.
  EXPECT_TRUE(std::ifstream(Path("replays/best-3.unsent")).good());
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "ls -A '" + Path("replays") + "' | wc -l"}, "").out,
            "3\n");
}

}  // namespace

namespace {

// [SECTION] Across builds

// A replay recorded by one build verifies in the other (the optimised build and the sanitizer
// build of scripts/test.sh), in both directions. Skipped when the other build has no programs.
TEST_F(ReplayGameTest, ReplaysVerifyAcrossBuilds) {
  const std::string other_sim = std::string(KX_OTHER_BUILD_DIR) + "/slingward-sim";
  const std::string other_verify = std::string(KX_OTHER_BUILD_DIR) + "/slingward-verify";
  if (!std::ifstream(other_sim).good() || !std::ifstream(other_verify).good())
    GTEST_SKIP() << "no programs in " << KX_OTHER_BUILD_DIR;
  const Plan plan = {"across builds", 31, 1, false, true, true, true, 900, 2};
  const Recorded here = Record(plan);
  ASSERT_GE(here.filed, 0);
  WriteBytes(Path("here.replay"), here.bytes);
  // The same script through the other build's sim.
  WritePlayer();
  int u = kMenuUp;
  const std::string script = PlanScript(plan, u);
  const std::string script_path = WriteScript("across.txt", script);
  const ProcessResult there =
      RunProcess({other_sim, "--updates", std::to_string(u), "--script", script_path}, "", 120);
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(ReadBytes(Path("replays/last.replay")), here.bytes)
      << "the two builds recorded the same game differently";
  for (const auto& [verifier, file] :
       {std::pair{other_verify, Path("here.replay")},
        std::pair{std::string(SLINGWARD_VERIFY_PATH), Path("replays/last.replay")}}) {
    SCOPED_TRACE(verifier + " " + file);
    const ProcessResult v = RunProcess({verifier, file}, "", 120);
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(JsonField(v.out, "ok"), "true") << v.out;
  }
}

}  // namespace

namespace {

// Full screen while keys are held: the host replaces its window in the middle of the update
// that asked for it and releases what was held in the old one. The replay keeps those releases
// where they came, and the re-run delivers them there.
TEST_F(ReplayGameTest, AWindowReplacedWhileKeysAreHeldVerifies) {
  WritePlayer();
  int u = kMenuUp;
  std::string script = Taps(u, {kEnter, kEnter});
  auto at = [&script](int update, const char* what, int key) {
    script += std::to_string(update) + " key " + what + " " + std::to_string(key) + "\n";
  };
  // Left held through a pause, the options over it and their Fullscreen row chosen.
  at(u + 20, "down", kLeft);
  u += 40;
  script += Taps(u, {kEscape, kDown, kEnter, kUp, kUp, kUp, kDown, kEnter, kEscape, kEscape});
  at(u + 30, "up", kLeft);
  // Right and fire held while F11 goes back to a window.
  at(u + 60, "down", kRight);
  at(u + 62, "down", kSpace);
  script += Tap(u + 70, kF11);
  at(u + 90, "up", kRight);
  at(u + 91, "up", kSpace);
  u += 120;
  script += Taps(u, {kEscape, kUp, kUp, kEnter});
  u += 150;
  const std::vector<SimJsonObject> dump = Play(script, u);
  ASSERT_GE(FirstWhere(dump, "fullscreen", 1), 0) << "full screen was reached";
  replay::Replay r;
  std::string reason;
  ASSERT_TRUE(replay::Decode(ReadBytes(Path("replays/last.replay")), &r, &reason)) << reason;
  int during = 0;
  for (const replay::Event& e : r.events) during += e.during && e.kind == replay::kEventKey;
  EXPECT_GE(during, 4) << "the releases of both window changes, recorded where they came";
  const ProcessResult v = Verify({Path("replays/last.replay")});
  EXPECT_EQ(v.status, 0) << v.out;
  EXPECT_EQ(JsonField(v.out, "ok"), "true") << v.out;
}

}  // namespace
