// The whole game on damaged data, driven through slingward-sim into a first game: with each
// data file missing in turn, with a damaged tune, and with a FIFO in place of a data file and
// of the state file. Every run plays on and exits 0, and the terminal names each file that
// could not be used. Also installed in a folder whose name is not UTF-8, where it finds all.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUpdates = 100;
// Start Game, then Normal, from the menu that is up by update 70.
constexpr char kStartGame[] = "70 key down 13\n72 key up 13\n80 key down 13\n82 key up 13\n";
constexpr int kPlaying = 10;  // the dump's mode while a game is played

class SimDataTest : public SimRunTest {
 protected:
  void SetUp() override {
    SimRunTest::SetUp();
    data = Path("data");
    fs::copy(KX_DATA_DIR, data, fs::copy_options::recursive);
    script = WriteScript("start.txt", kStartGame);
  }

  struct Run {
    ProcessResult result;
    int last_mode = -1;  // the mode after the last update
    int music = -1;      // the music state then
  };
  Run Play() {
    Run run;
    run.result = SimRunTest::Run({"--updates", std::to_string(kUpdates), "--script", script,
                                  "--data", data, "--dump", Path("dump.jsonl")});
    const std::vector<std::string> lines = ReadLines(Path("dump.jsonl"));
    if (!lines.empty()) {
      if (const auto last = ParseDumpLine(lines.back())) {
        run.last_mode = static_cast<int>(last->at("mode").number);
        run.music = static_cast<int>(last->at("music").number);
      }
    }
    return run;
  }
  // The lines the game printed about data files.
  static std::vector<std::string> FileLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = err.find("slingward: ", at)) != std::string::npos;) {
      const size_t end = err.find('\n', at);
      lines.push_back(err.substr(at, end - at));
      at = end;
    }
    return lines;
  }

  std::string data, script;
};

TEST_F(SimDataTest, WithEachDataFileMissingInTurnTheGamePlaysOnAndNamesIt) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const std::string file = fs::relative(entry.path(), data).string();
    // Not the game's to load: the font's licence, and the window's icon, which the host shows
    // when it is there and leaves out without a word when it is not.
    if (file == "FONT-LICENSE" || file.rfind("icon/", 0) == 0) continue;
    if (entry.is_regular_file()) files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 20u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string path = data + "/" + file;
    fs::rename(path, path + ".away");
    const Run run = Play();
    fs::rename(path + ".away", path);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.last_mode, kPlaying);
    // The one line about it; a sound missing from a slot loaded twice is named twice.
    const std::vector<std::string> lines = FileLines(run.result.err);
    ASSERT_FALSE(lines.empty()) << run.result.err;
    for (const std::string& line : lines) EXPECT_EQ(line, "slingward: data/" + file + ": missing");
  }
}

TEST_F(SimDataTest, ADamagedTuneIsNamedAndTheGamePlaysWithoutIt) {
  const std::string tune = data + "/522/sfx/Retaliation.ogg";
  const std::string bytes = ReadFileBytes(tune);
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"the decoder-leak fixture", ReadFileBytes(KX_HOSTILE_DIR "/music-decoder-leak.ogg"),
       "damaged Ogg Vorbis file"},
      {"cut in its headers", bytes.substr(0, 2000), "damaged Ogg Vorbis file"},
      {"its pages overwritten", bytes.substr(0, 8000) + std::string(bytes.size() - 8000, '\x5a'),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(tune, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    const Run run = Play();
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.last_mode, kPlaying);
    EXPECT_EQ(run.music, 1);  // asked for; what is heard is what could be decoded
    // One line for each try to load it: while loading, and when the game starts. Whatever
    // comes before damage in the pages plays; it is named only if nothing does.
    const std::vector<std::string> lines = FileLines(run.result.err);
    if (*c.problem) {
      EXPECT_FALSE(lines.empty());
    }
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("slingward: data/522/sfx/Retaliation.ogg: ", 0), 0u) << line;
      EXPECT_NE(line.find(c.problem), std::string::npos) << line;
    }
  }
}

TEST_F(SimDataTest, AFifoInPlaceOfADataFileOrOfTheStateFileIsNotWaitedOn) {
  const struct {
    const char* name;
    std::string fifo;
    const char* line;  // null: the game may not read the file in these updates
  } cases[] = {
      {"the menu sheet", data + "/522/menu.png",
       "slingward: data/522/menu.png: not a regular file"},
      {"the tune", data + "/522/sfx/Retaliation.ogg",
       "slingward: data/522/sfx/Retaliation.ogg: not a regular file"},
      {"the state file", Path(".tandemstate"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string aside = c.fifo + ".aside";
    if (fs::exists(c.fifo)) fs::rename(c.fifo, aside);
    ASSERT_EQ(mkfifo(c.fifo.c_str(), 0600), 0);
    const Run run = Play();
    EXPECT_FALSE(run.result.timed_out);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.last_mode, kPlaying);
    const std::vector<std::string> lines = FileLines(run.result.err);
    if (c.line) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.result.err;
    }
    fs::remove(c.fifo);
    if (fs::exists(aside)) fs::rename(aside, c.fifo);
  }
}

TEST_F(SimDataTest, AnInstallFolderWhoseNameIsNotUtf8StillFindsItsData) {
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"Latin-1", "caf\xe9"},
      {"outside the first 64K characters", "games \xf0\x9f\x8e\xae"},
      {"a stray continuation byte and a cut sequence",
       "a\x80"
       "b\xe2\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The program and its data folder, installed side by side in the folder.
    const fs::path folder = fs::path(Path(c.folder));
    fs::create_directory(folder);
    fs::copy_file(SLINGWARD_SIM_PATH, folder / "slingward-sim");
    fs::permissions(folder / "slingward-sim", fs::perms::owner_all);
    fs::rename(data, folder / "data");
    ChildProcess sim({(folder / "slingward-sim").string(), "--updates", std::to_string(kUpdates),
                      "--script", script, "--dump", Path("dump.jsonl")});
    const ProcessResult result = sim.Wait(60);
    fs::rename(folder / "data", data);
    fs::remove_all(folder);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(FileLines(result.err), std::vector<std::string>{}) << result.err;
    const std::vector<std::string> lines = ReadLines(Path("dump.jsonl"));
    ASSERT_FALSE(lines.empty());
    const auto last = ParseDumpLine(lines.back());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->at("mode").number, kPlaying);
  }
}

}  // namespace
