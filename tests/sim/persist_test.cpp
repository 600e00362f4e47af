// The saved state across runs of slingward-sim in one working folder: what one run files (name,
// music volume, finished games and their scores, identity) is what the next run starts with and
// keeps, and a run killed at any moment leaves either no state file or a whole record holding
// every save it completed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/sim_fixture.h"
#include "tests/support/save_record.h"

namespace {

constexpr int kEnter = 13, kEscape = 27, kSpace = 32, kLeft = 37, kUp = 38, kDown = 40;

// Record slots: option 0 is the music volume, option 5 the count of finished games; Normal's
// board (type 2) starts at score slot 40 with its five best, then the last five, then the best
// five's kill counts.
constexpr int kMusicOption = 0, kPlaysOption = 5;
constexpr int kBest = 40, kLast = 45, kKills = 50, kPlaces = 5;

// From the pause screen's resume icon: up to quit and confirm. The banner hands over to the
// menu about 90 updates later, where the game is filed and saved.
std::string QuitFromPause(int& u) { return Taps(u, {kEscape, kUp, kEnter}); }

std::string NameOf(const SimJsonObject& o) {
  std::string text;
  for (const int64_t c : o.at("name").ints) text += char(c);
  return text;
}

// The record's name slots as text (slot value + 32), as many characters as the dump shows.
std::string NameOf(const SaveRecordModel& m) {
  std::string text;
  for (int i = 0; i < 13; ++i) text += char(m.name[i] + 32);
  return text;
}

class SimPersistTest : public SimScriptTest {
 protected:
  // The state file as a record; fails the test unless it is whole and every check holds.
  SaveRecordModel ReadState() {
    SaveRecordModel m;
    const std::string path = Path(".tandemstate");
    EXPECT_TRUE(std::filesystem::exists(path)) << "no state file";
    EXPECT_TRUE(ReadSaveRecord(ReadFileBytes(path), &m)) << "the state file is no whole record";
    return m;
  }

  // The dump's whole lines: a line the kill cut short is left out.
  static std::vector<SimJsonObject> WholeDumpLines(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    std::vector<SimJsonObject> lines;
    for (size_t from = 0, end; (end = bytes.find('\n', from)) != std::string::npos;
         from = end + 1) {
      const auto object = ParseDumpLine(bytes.substr(from, end - from));
      EXPECT_TRUE(object.has_value()) << bytes.substr(from, end - from);
      if (object) lines.push_back(*object);
    }
    return lines;
  }

  // The `saves` of the dump's last whole line while the run is writing it; -1 before there is one.
  static int SavesSoFar(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    const size_t end = bytes.rfind('\n');
    if (end == std::string::npos) return -1;
    bytes.resize(end);
    const size_t start = bytes.rfind('\n');
    const auto object = ParseDumpLine(bytes.substr(start == std::string::npos ? 0 : start + 1));
    return object ? Field(*object, "saves") : -1;
  }
};

// [SECTION] A restart

TEST_F(SimPersistTest, ASecondRunStartsFromTheFirstOnesStateAndKeepsIt) {
  const struct {
    const char* date;  // a fresh identity would be made from it: each run sees another day
    std::string name;  // typed into the name entry; empty: the entry is not opened
    int quieter;       // Left taps on the music row; 0: the options are not opened
    bool shoot;        // fire until a creature is hit, so the game is filed with a score
  } runs[] = {
      {"2026-01-01 12:00:00", "Kit 9", 2, true},
      {"2026-03-04 05:06:07", "", 0, false},
  };

  std::string name;  // as the first run left it, in the dump's characters
  int volume = -1, id_a = 0, id_b = 0;
  std::vector<std::pair<int, int>> filed;  // (score, kills) of each finished game, oldest first
  for (size_t k = 0; k < std::size(runs); ++k) {
    const auto& run = runs[k];
    SCOPED_TRACE("run " + std::to_string(k + 1));
    int u = kMenuUp;
    std::string script;
    if (!run.name.empty()) {
      script += Taps(u, {kDown});
      script += Typed(u, ' ');  // the space bar opens it and is not typed
      u += 10;
      for (const char c : run.name) script += Typed(u, c);
      script += Taps(u, {kEnter});  // Enter finishes the name and saves
    }
    if (run.quieter > 0) {
      script += Taps(u, {kUp, kUp, kUp, kUp, kDown, kDown, kEnter});
      u += 60;  // the rows slide in
      script += Taps(u, {kDown, kDown, kDown});
      script += Taps(u, std::vector<int>(size_t(run.quieter), kLeft));
      script += Taps(u, {kEscape});  // closing saves
    }
    // The entry list does not wrap: Up four times is Start Game, whose list opens on Normal.
    script += Taps(u, {kUp, kUp, kUp, kUp, kEnter, kEnter});
    const int start = u;
    if (run.shoot) {
      for (u = start + 60; u < start + 1300; u += 15) script += Tap(u, kSpace);
    } else {
      u = start + 60;
    }
    script += QuitFromPause(u);
    const int updates = u + 120;
    const std::vector<SimJsonObject> dump = Play(script, updates, "", {"--date", run.date});
    ASSERT_EQ(dump.size(), size_t(updates));

    // What the run found at the menu: the state the run before it left.
    const SimJsonObject& menu = dump[kMenuUp];
    EXPECT_EQ(Field(menu, "plays"), int(k));
    if (k > 0) {
      EXPECT_EQ(NameOf(menu), name);
      EXPECT_EQ(Field(menu, "music_volume"), volume);
    }

    // The game it finished: filed once, at the update the menu came back.
    const int back = FirstWhere(dump, "plays", int(k) + 1);
    ASSERT_GT(back, start) << "the game was not finished";
    EXPECT_EQ(Field(dump[back], "mode"), 0);
    filed.emplace_back(Field(dump[back], "score"), Field(dump[back], "kills"));
    if (run.shoot) {
      ASSERT_GT(filed.back().first, 0) << "no creature was hit";
    }

    const SimJsonObject& last = dump.back();
    if (k == 0) {
      name = NameOf(last);
      volume = Field(last, "music_volume");
      EXPECT_EQ(name.substr(0, run.name.size()), run.name);
      EXPECT_EQ(volume, Field(dump[0], "music_volume") - run.quieter);
    }
    EXPECT_EQ(NameOf(last), name);
    EXPECT_EQ(Field(last, "music_volume"), volume);

    const SaveRecordModel state = ReadState();
    EXPECT_EQ(state.options[kPlaysOption], int(k) + 1);
    EXPECT_EQ(state.options[kMusicOption], volume);
    EXPECT_EQ(NameOf(state), name);
    if (k == 0) {
      id_a = state.id_a;
      id_b = state.id_b;
    }
    EXPECT_EQ(state.id_a, id_a);
    EXPECT_EQ(state.id_b, id_b);

    // Normal's board: the last scores newest first; the best ones highest first, a score
    // only displacing lower ones, each with its kill count.
    std::vector<int> last_five(kPlaces, 0), best(kPlaces, 0), kills(kPlaces, 0);
    for (size_t g = 0; g < filed.size() && g < size_t(kPlaces); ++g) {
      last_five[g] = filed[filed.size() - 1 - g].first;
    }
    std::vector<std::pair<int, int>> ranked;
    for (const auto& game : filed) {
      if (game.first > 0) ranked.push_back(game);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t g = 0; g < ranked.size() && g < size_t(kPlaces); ++g) {
      best[g] = ranked[g].first;
      kills[g] = ranked[g].second;
    }
    for (int g = 0; g < kPlaces; ++g) {
      EXPECT_EQ(state.scores[kLast + g], last_five[g]) << "last " << g;
      EXPECT_EQ(state.scores[kBest + g], best[g]) << "best " << g;
      EXPECT_EQ(state.scores[kKills + g], kills[g]) << "kills " << g;
    }
  }
}

// [SECTION] The score service

TEST_F(SimPersistTest, ARunWithANameSendsItsScoresAtStartAndShowsTheServicesBoards) {
  // Run 1 enters a name (its forced send finds no service); run 2 starts with it and sends at
  // once, before its first update.
  int u = kMenuUp;
  std::string script = Taps(u, {kDown});
  script += Typed(u, ' ');
  u += 10;
  for (const char c : std::string("Zed")) script += Typed(u, c);
  script += Taps(u, {kEnter});
  Play(script, u + 10);
  ASSERT_EQ(NameOf(ReadState()), "Zed          ");

  std::string answer = "HTTP/1.0 200 OK\r\n\r\nOnlineScores{";
  for (int b = 1; b <= 3; ++b) {
    for (int k = 0; k < 5; ++k)
      answer += std::to_string(k + 1) + "{Zed{" + std::to_string(900 - k) + "{9{";
    answer += std::to_string(b) + "{1{";
  }
  TestServer service;
  service.Serve({{answer}});
  const std::vector<SimJsonObject> dump =
      Play("", 300, "", {}, {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(service.port())});
  service.Join();
  EXPECT_EQ(service.received().rfind("GET //Scores.php?Game=0522&Score=", 0), 0u)
      << service.received();
  EXPECT_EQ(Field(dump.front(), "can_send"), 0);  // in flight from the start
  const int answered = FirstWhere(dump, "online", 1);
  ASSERT_GE(answered, 0) << "the service's boards never arrived";
  EXPECT_EQ(Field(dump[answered], "can_send"), 1);
  EXPECT_EQ(Field(dump.back(), "online"), 1);
}

// [SECTION] Records from elsewhere

TEST_F(SimPersistTest, ANameSlotOfAnyIntIsDumpedAsItsCharacterCode) {
  // A hand-edited record: the name slots hold whatever the editor wrote, and the checks hold.
  SaveRecordModel m;
  m.options[6] = 522;
  const int name[] = {46, 65, 77, 69, 0, INT32_MAX, INT32_MIN, INT32_MAX - 31};
  for (size_t j = 0; j < std::size(name); ++j) m.name[j] = name[j];
  m.id_a = 20260101;
  m.id_b = 120000123;
  std::ofstream(Path(".tandemstate"), std::ios::binary) << m.Text();
  const std::vector<SimJsonObject> dump = Play("", 3);
  ASSERT_FALSE(dump.empty());
  const std::vector<int64_t> shown = dump.back().at("name").ints;
  ASSERT_EQ(shown.size(), 13u);
  EXPECT_EQ(shown[0], 'N');
  EXPECT_EQ(shown[4], ' ');
  EXPECT_EQ(shown[5], int64_t{INT32_MAX} + 32);
  EXPECT_EQ(shown[6], int64_t{INT32_MIN} + 32);
  EXPECT_EQ(shown[7], int64_t{INT32_MAX} + 1);
}

// [SECTION] A folder the player cannot write

TEST_F(SimPersistTest, InAFolderThePlayerCannotWriteTheFailedSaveIsSaidOnceAndPlayGoesOn) {
  // The game runs as an ordinary user (root writes anywhere) in a folder of root's: no state
  // file can be made there. The options are closed twice (a save each), then a game starts.
  ASSERT_EQ(geteuid(), 0u) << "the test runs the game as another user";
  const std::string locked = Path("locked"), out = Path("out");
  ASSERT_EQ(chmod(Path("").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  int u = kMenuUp;
  std::string script;
  for (int k = 0; k < 2; ++k) {
    script += Taps(u, {kDown, kDown, kEnter});
    u += 30;
    script += Taps(u, {kEscape, kUp, kUp});
  }
  script += Taps(u, {kEnter, kEnter});
  const int updates = u + 60;
  const std::string script_path = WriteScript("locked.txt", script);
  const RefusingPort no_score_service;
  ChildProcess child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                      SLINGWARD_SIM_PATH, "--updates", std::to_string(updates), "--script",
                      script_path, "--dump", out + "/dump.jsonl"},
                     {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(no_score_service.port())},
                     locked);
  ASSERT_TRUE(child.started());
  const ProcessResult r = child.Wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "slingward: ./.tandemstate: not saved: the folder " + locked +
                       " refuses new files (Permission denied), and there is no file to write in "
                       "place\n");
  const std::vector<SimJsonObject> dump = WholeDumpLines(out + "/dump.jsonl");
  ASSERT_EQ(int(dump.size()), updates);
  EXPECT_EQ(Field(dump.back(), "saves"), 2);
  EXPECT_EQ(Field(dump.back(), "mode"), 10);  // playing
  EXPECT_GE(Field(dump.back(), "creatures"), 1);
  EXPECT_FALSE(std::filesystem::exists(locked + "/.tandemstate"));
}

// [SECTION] Killed runs

TEST_F(SimPersistTest, AKilledRunLeavesAWholeRecordWithEverySaveItCompleted) {
  // A loop of short games: each one paused, the options opened over the pause and closed six
  // times (a save each), then quit (a save with one more finished game). After the first,
  // the menu comes back with the difficulty list open, so one Enter starts the next.
  int u = kMenuUp;
  std::string script = Taps(u, {kEnter});
  const int updates = 60000;
  while (u < updates - 400) {
    script += Taps(u, {kEnter});
    u += 30;
    script += Taps(u, {kEscape});
    for (int k = 0; k < 6; ++k) script += Taps(u, {kDown, kEnter, kEscape});
    script += Taps(u, {kUp, kUp, kEnter});
    u += 110;
  }
  const std::string script_path = WriteScript("loop.txt", script);
  const std::string dump_path = Path("dump.jsonl");
  const std::string state_path = Path(".tandemstate");
  const RefusingPort no_score_service;

  // Each run goes on from the state the killed one before it left. It is killed once its
  // dump shows `saves` saves (the first before any: after a few milliseconds), and a little
  // later still, so that some kills land in the middle of a save.
  const int kill_at_saves[] = {-1, 0, 1, 2, 3, 5, 8, 13, 21, 34};
  int plays_before = 0;  // as the state file holds them before the run
  int saves_seen = 0;
  for (size_t i = 0; i < std::size(kill_at_saves); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    std::filesystem::remove(dump_path);  // the one before must not count as this run's
    ChildProcess child(
        {SLINGWARD_SIM_PATH, "--updates", std::to_string(updates), "--script", script_path,
         "--dump", dump_path},
        {"SLINGWARD_SCORE_HOST=127.0.0.1:" + std::to_string(no_score_service.port())});
    ASSERT_TRUE(child.started());
    const double deadline = MonotonicSeconds() + 10;
    int saves_now;
    while ((saves_now = SavesSoFar(dump_path)) < kill_at_saves[i] &&
           MonotonicSeconds() < deadline) {
      usleep(1000);
    }
    ASSERT_GE(saves_now, kill_at_saves[i]) << "the run never reached the save";
    usleep(useconds_t(3000 + (700 * i) % 2500));
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(10).status, -1) << "the run ended before it was killed";

    // Killed before its first update, a run has saved nothing.
    const std::vector<SimJsonObject> dump = WholeDumpLines(dump_path);
    int saves = 0, plays = plays_before;
    if (!dump.empty()) {
      // The run started from what the file held.
      EXPECT_EQ(Field(dump.front(), "plays"), plays_before);
      saves = Field(dump.back(), "saves");
      plays = Field(dump.back(), "plays");
    }
    saves_seen += saves;
    if (!std::filesystem::exists(state_path)) {
      // Only a run that had saved nothing may leave no state (the update cut short by the
      // kill may have saved).
      EXPECT_EQ(saves_seen, 0);
      continue;
    }
    SaveRecordModel state;
    ASSERT_TRUE(ReadSaveRecord(ReadFileBytes(state_path), &state))
        << "killed after " << dump.size() << " updates, the state is no whole record";
    // Every save the dump reported is in it (the dump is flushed line by line, so its last
    // whole line is the last update that ran to its end); the update the kill cut short may
    // add one more game.
    EXPECT_GE(state.options[kPlaysOption], plays);
    EXPECT_LE(state.options[kPlaysOption], plays + 1);
    plays_before = state.options[kPlaysOption];
  }
  EXPECT_GT(plays_before, 5) << "the runs finished too few games to say much";

  // A run that is left alone starts from the last killed run's state too, and its first
  // save (the options opened and closed) clears away the new files the kills cut short.
  u = kMenuUp;
  std::string options = Taps(u, {kDown, kDown, kEnter});
  u += 30;
  options += Taps(u, {kEscape});
  const std::vector<SimJsonObject> dump = Play(options, u + 10);
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(Field(dump.front(), "plays"), plays_before);
  EXPECT_EQ(Field(dump.back(), "saves"), 1);
  for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.rfind(".tandemstate.", 0) == 0) << name << " was left behind";
  }
}

}  // namespace
