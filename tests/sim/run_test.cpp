// slingward-sim run as a child process with the recording renderer: --help, refusals before
// anything runs, how runs end and what they leave (one dump line per update, 735 frames of
// sound per update), the dump's fields, suspension, the draw-list file and determinism.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kF4 = 115;
constexpr int kFramesPerUpdate = 735;
constexpr int kLastLoadingUpdate = 60;  // the loading screen's last update; the menu follows

class SimProgramTest : public SimRunTest {};

TEST_F(SimProgramTest, HelpListsTheCommandLineAndExitsZero) {
  const ProcessResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* part :
       {"--updates N", "--size WxH", "--script FILE", "--dump FILE", "--dump-draw U:FILE",
        "--screenshot U:FILE", "--audio-out FILE", "--date \"YYYY-MM-DD HH:MM:SS\"",
        "--render gl|record", "U key down", "U char CODE", "U mouse down BUTTON X Y",
        "U mouse move X Y", "U focus lost", "U close", "kind slot frame x y rotation"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

TEST_F(SimProgramTest, ABadArgumentOrScriptLineExitsTwoAndRunsNothing) {
  const std::string bad_script = WriteScript("bad.txt", "# ok\n10 close\n\n20 key down banana\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // a part of what stderr says
  } cases[] = {
      {"unknown argument", {"--updates", "5", "--nope"}, "--nope"},
      {"bad size", {"--updates", "5", "--size", "5by5"}, "--size"},
      {"screenshot without gl", {"--updates", "5", "--screenshot", "1:a.png"}, "--screenshot"},
      {"missing script", {"--updates", "5", "--script", Path("none.txt")}, "--script"},
      {"malformed script line", {"--updates", "5", "--script", bad_script}, "line 4:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dump", Path("dump.jsonl")});
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(Path("dump.jsonl")), "") << "a dump was written";
  }
}

TEST_F(SimProgramTest, ARunEndsAfterItsUpdatesOrWhenTheGameEndsIt) {
  const struct {
    const char* name;
    std::string script;
    int updates;
    size_t lines;  // dump lines, one per update that ran
  } cases[] = {
      {"all updates", "", 75, 75},
      {"F4 before update 70", "70 key down " + std::to_string(kF4) + "\n", 100, 70},
      {"close before update 30", "30 close\n", 100, 30},
      {"F4 during loading, before update 0", "0 key down " + std::to_string(kF4) + "\n", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dump = Path("dump.jsonl"), wav = Path("sound.wav"), times = Path("t.txt");
    const ProcessResult r =
        Run({"--updates", std::to_string(c.updates), "--script", WriteScript("s.txt", c.script),
             "--dump", dump, "--audio-out", wav, "--times", times});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = ReadLines(dump);
    ASSERT_EQ(lines.size(), c.lines);
    if (!lines.empty()) {
      EXPECT_EQ(lines.back().rfind("{\"u\":" + std::to_string(c.lines - 1) + ",", 0), 0u);
    }
    // However the run ended, the WAV header is whole and counts 1/60 s per update.
    const SimWavHeader h = ReadWavHeader(wav);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.format, 1u);
    EXPECT_EQ(h.channels, 2u);
    EXPECT_EQ(h.hertz, 44100u);
    EXPECT_EQ(h.bits, 16u);
    EXPECT_EQ(h.block_align, 4u);
    EXPECT_EQ(h.byte_rate, 44100u * 4);
    EXPECT_EQ(h.data_size, c.lines * kFramesPerUpdate * 4);
    EXPECT_EQ(h.bytes_after_header, h.data_size);
    EXPECT_EQ(h.riff_size, 36 + h.data_size);
    // One "U MS" line per update that ran; the slowest is named only when all of them ran.
    const std::vector<std::string> timed = ReadLines(times);
    const bool whole_run = c.lines == static_cast<size_t>(c.updates);
    ASSERT_EQ(timed.size(), c.lines + (whole_run ? 1 : 0));
    for (size_t u = 0; u < c.lines; ++u) {
      const std::string& t = timed[u];
      const size_t space = t.find(' ');
      ASSERT_NE(space, std::string::npos) << t;
      EXPECT_EQ(t.substr(0, space), std::to_string(u));
      EXPECT_GE(std::atof(t.c_str() + space + 1), 0.0) << t;
    }
    if (whole_run) {
      EXPECT_EQ(timed.back().rfind("slowest ", 0), 0u) << timed.back();
    }
  }
}

TEST_F(SimProgramTest, EveryDumpLineHasEveryFieldAndFollowsTheLoadingScreen) {
  const std::string dump = Path("dump.jsonl");
  ASSERT_EQ(Run({"--updates", "70", "--dump", dump}).status, 0);
  const std::vector<std::string> lines = ReadLines(dump);
  ASSERT_EQ(lines.size(), 70u);
  const char* numbers[] = {"u",
                           "mode",
                           "overlay",
                           "loader",
                           "paused",
                           "end",
                           "reason",
                           "type",
                           "score",
                           "kills",
                           "creatures",
                           "shells",
                           "aim",
                           "entries",
                           "music",
                           "shown_score",
                           "saves",
                           "plays",
                           "can_send",
                           "online",
                           "fullscreen",
                           "music_volume",
                           "sfx_volume",
                           "invert_left",
                           "invert_right",
                           "screenshot_mode",
                           "framerate",
                           "options_row",
                           "options_scroll",
                           "pause_row",
                           "pause_icons",
                           "rally",
                           "best",
                           "credit",
                           "credit_turn",
                           "name_box"};
  bool jingle_heard = false;
  for (size_t u = 0; u < lines.size(); ++u) {
    SCOPED_TRACE(lines[u]);
    const std::optional<SimJsonObject> line = ParseDumpLine(lines[u]);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->size(), std::size(numbers) + 4);  // and suspended, sfx, name, online_scores
    ASSERT_TRUE(line->contains("online_scores"));
    EXPECT_EQ(line->at("online_scores").ints.size(), 15u);  // three boards of five places
    for (const char* name : numbers) {
      ASSERT_TRUE(line->contains(name)) << name;
      EXPECT_EQ(line->at(name).type, SimJsonValue::kNumber) << name;
    }
    ASSERT_TRUE(line->contains("suspended"));
    EXPECT_EQ(line->at("suspended").type, SimJsonValue::kBool);
    EXPECT_FALSE(line->at("suspended").boolean);
    ASSERT_TRUE(line->contains("sfx"));
    EXPECT_EQ(line->at("sfx").type, SimJsonValue::kIntArray);
    ASSERT_TRUE(line->contains("name"));
    EXPECT_EQ(line->at("name").ints.size(), 13u);

    EXPECT_EQ(line->at("u").number, double(u));
    // The loading screen counts its steps from 2 after update 0, and is done after update 60.
    const double loader = u < kLastLoadingUpdate ? double(u) + 2 : 0;
    EXPECT_EQ(line->at("loader").number, loader);
    EXPECT_EQ(line->at("mode").number, 0);
    // Its step 5 plays the jingle, effect 96: in the update that leaves it at step 6.
    for (const int64_t effect : line->at("sfx").ints) {
      if (effect == 96) {
        EXPECT_EQ(loader, 6);
        jingle_heard = true;
      }
    }
  }
  EXPECT_TRUE(jingle_heard);
}

TEST_F(SimProgramTest, WhileTheFocusIsLostUpdatesPassWithoutRunning) {
  const std::string dump = Path("dump.jsonl");
  const std::string script = WriteScript("focus.txt", "10 focus lost\n20 focus gained\n");
  ASSERT_EQ(Run({"--updates", "30", "--script", script, "--dump", dump}).status, 0);
  const std::vector<std::string> lines = ReadLines(dump);
  ASSERT_EQ(lines.size(), 30u);
  for (size_t u = 0; u < lines.size(); ++u) {
    SCOPED_TRACE(lines[u]);
    const std::optional<SimJsonObject> line = ParseDumpLine(lines[u]);
    ASSERT_TRUE(line.has_value());
    const bool suspended = u >= 10 && u < 20;
    EXPECT_EQ(line->at("suspended").boolean, suspended);
    // The loading screen steps once per update that ran.
    const double ran = u < 10 ? double(u) + 1 : u < 20 ? 10 : double(u) - 9;
    EXPECT_EQ(line->at("loader").number, ran + 1);
  }
}

TEST_F(SimProgramTest, WithoutAudioOutTheSoundDeviceIsNeverOpened) {
  // An environment that points OpenAL Soft at a device of its own (a wave file standing in for
  // the machine's sound card): a run that does not capture must leave it alone.
  const std::string heard = Path("heard.wav");
  const std::string conf =
      WriteScript("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + heard + "\n");
  const ProcessResult r = Run({"--updates", "90"}, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFileBytes(heard), "") << "the sound device was opened";
}

TEST_F(SimProgramTest, TheDrawListFileHasOneLineOfTwelveNumbersPerEntry) {
  const std::string dump = Path("dump.jsonl"), draw = Path("draw30.txt");
  ASSERT_EQ(
      Run({"--updates", "40", "--size", "320x240", "--dump", dump, "--dump-draw", "30:" + draw})
          .status,
      0);
  const std::vector<std::string> dump_lines = ReadLines(dump);
  ASSERT_EQ(dump_lines.size(), 40u);
  const std::optional<SimJsonObject> at30 = ParseDumpLine(dump_lines[30]);
  ASSERT_TRUE(at30.has_value());
  const std::vector<std::string> lines = ReadLines(draw);
  EXPECT_EQ(double(lines.size()), at30->at("entries").number);
  std::vector<std::vector<double>> rows;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::vector<double> row;
    size_t at = 0;
    while (at < line.size()) {
      const size_t end = std::min(line.find(' ', at), line.size());
      double value = 0;
      const auto [stop, ec] = std::from_chars(line.data() + at, line.data() + end, value);
      ASSERT_TRUE(ec == std::errc() && stop == line.data() + end);
      row.push_back(value);
      at = end + 1;
    }
    ASSERT_EQ(row.size(), 12u);
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 2u);
  // The loading screen's background comes first: a rectangle (kind 2) at (-128, -128), 256
  // wider than the 800-unit virtual screen (its w in the frame column), in 180, 160, 120.
  const std::vector<double> background = {2, 0, 1056, -128, -128, 0, 1, 1, 1, 180, 160, 120};
  EXPECT_EQ(rows[0], background);
  // Then the emblem's tiles: images (kind 1) from slot 95, frames counting from 0.
  EXPECT_EQ(rows[1][0], 1);
  EXPECT_EQ(rows[1][1], 95);
  EXPECT_EQ(rows[1][2], 0);
  EXPECT_EQ(rows[2][2], 32);  // the tile below it
}

TEST_F(SimProgramTest, TheSameArgumentsWriteTheSameFiles) {
  const std::string script = WriteScript(
      "input.txt",
      "2 mouse move 100 100\n3 mouse down 1 120 90\n4 mouse up 1 120 90\n"
      "5 key down 32\n7 key up 32\n8 char 97\n12 focus lost\n14 focus gained\n66 key down 40\n");
  auto run = [&](const std::string& tag) {
    const ProcessResult r =
        Run({"--updates", "80", "--script", script, "--date", "2030-06-15 08:30:00", "--dump",
             Path(tag + ".jsonl"), "--audio-out", Path(tag + ".wav"), "--dump-draw",
             "75:" + Path(tag + ".txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFileBytes(Path(tag + ".jsonl")) + ReadFileBytes(Path(tag + ".wav")) +
           ReadFileBytes(Path(tag + ".txt"));
  };
  const std::string first = run("first");
  ASSERT_GT(first.size(), 80u * kFramesPerUpdate * 4);
  EXPECT_TRUE(first == run("second"));

  // The capture holds the game's sound where it was played: nothing before the loading
  // screen's jingle, then the jingle in the update that played it.
  int jingle_update = -1;
  const std::vector<std::string> lines = ReadLines(Path("first.jsonl"));
  for (size_t u = 0; u < lines.size() && jingle_update < 0; ++u) {
    const std::optional<SimJsonObject> line = ParseDumpLine(lines[u]);
    ASSERT_TRUE(line.has_value());
    const std::vector<int64_t>& sfx = line->at("sfx").ints;
    if (std::find(sfx.begin(), sfx.end(), 96) != sfx.end()) jingle_update = int(u);
  }
  ASSERT_GT(jingle_update, 0);
  const std::string wav = ReadFileBytes(Path("first.wav"));
  auto peak = [&wav](int from_update, int to_update) {
    int peak = 0;
    constexpr size_t kHeader = 44;
    for (size_t i = kHeader + size_t(from_update) * kFramesPerUpdate * 4;
         i + 1 < wav.size() && i < kHeader + size_t(to_update) * kFramesPerUpdate * 4; i += 2) {
      const auto sample = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8);
      peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
  };
  constexpr int kDither = 2;  // the mixer's rounding noise
  EXPECT_LE(peak(0, jingle_update), kDither);
  EXPECT_GT(peak(jingle_update, jingle_update + 1), 1000);
}

}  // namespace
