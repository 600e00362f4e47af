// slingward-sim's readers called directly: script lines become the headless host's events or
// an error naming the line; argument lists become options or an error naming the argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sim/options.h"
#include "tools/sim/script.h"

namespace {

// Each row is one script line and the single event it must yield; mouse buttons are written from 1
// in the script but come out as codes from 0 (1 gives 0, 3 gives 2), and mouse coordinates may be
// fractional or negative.
TEST(SimScript, EachLineFormBecomesItsEvent) {
  const struct {
    const char* line;
    int64_t update;
    KXScriptKind kind;
    int code;
    float x, y;
  } cases[] = {
      {"0 key down 115", 0, kScriptKeyDown, 115, 0, 0},
      {"12 key up 37", 12, kScriptKeyUp, 37, 0, 0},
      {"5 char 233", 5, kScriptChar, 233, 0, 0},
      {"7 mouse down 1 320 240", 7, kScriptMouseDown, 0, 320, 240},
      {"7 mouse up 3 0.5 -2", 7, kScriptMouseUp, 2, 0.5f, -2},
      {"8 mouse move 10 20", 8, kScriptMouseMove, 0, 10, 20},
      {"9 focus lost", 9, kScriptFocusLost, 0, 0, 0},
      {"9 focus gained", 9, kScriptFocusGained, 0, 0, 0},
      {"100 close", 100, kScriptClose, 0, 0, 0},
      {" \t3   close  # the rest is a comment", 3, kScriptClose, 0, 0, 0},
      {"4 key down 65\r", 4, kScriptKeyDown, 65, 0, 0},
  };
  // The x and y values are all exactly representable as float, so comparing them with EXPECT_EQ is
  // exact.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<SimScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseSimScript(c.line, &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].update, c.update);
    EXPECT_EQ(events[0].event.kind, c.kind);
    EXPECT_EQ(events[0].event.code, c.code);
    EXPECT_EQ(events[0].event.x, c.x);
    EXPECT_EQ(events[0].event.y, c.y);
  }
}

// Events keep file order rather than being sorted by update, so 20 stays ahead of 10.
TEST(SimScript, BlankAndCommentLinesAreSkippedAndEventsKeepTheirOrder) {
  std::vector<SimScriptEvent> events;
  std::string error;
  ASSERT_TRUE(ParseSimScript("# start\n\n20 close\n   \n10 focus lost\n# end", &events, &error));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].update, 20);
  EXPECT_EQ(events[1].update, 10);
  // The same vector is passed again, so an empty script leaving it empty shows the parser replaces
  // earlier events instead of appending to them.
  ASSERT_TRUE(ParseSimScript("", &events, &error));
  EXPECT_TRUE(events.empty());
}

TEST(SimScript, AMalformedLineIsAnErrorNamingItsNumber) {
  const struct {
    const char* line;
    const char* reason;  // a part of the message
  } cases[] = {
      {"x close", "'x' is not an update number"},
      {"-1 close", "'-1' is not an update number"},
      {"5", "an event is missing"},
      {"5 jump", "'jump' is no event"},
      {"5 key down", "U key down|up CODE"},
      {"5 key press 65", "'press' is neither down nor up"},
      {"5 key down 9999", "'9999' is not the key code"},
      {"5 key down 0", "'0' is not the key code"},
      {"5 key down A", "'A' is not the key code"},
      {"5 char 0", "'0' is not a character code"},
      {"5 char 1114112", "'1114112' is not a character code"},
      {"5 mouse down 4 1 1", "'4' is not a mouse button"},
      {"5 mouse down 0 1 1", "'0' is not a mouse button"},
      {"5 mouse down 1 1", "U mouse down|up BUTTON X Y"},
      {"5 mouse move 1 nan", "is not two numbers"},
      {"5 mouse move 1 2 3", "U mouse move X Y"},
      {"5 focus away", "'away' is neither lost nor gained"},
      {"5 close now", "U close"},
      {"5 key down 65 65 65 65", "more words"},
  };
  // Bounds checked here: key code 0 and 9999 fail, character 0 and 1114112 (one past the last
  // Unicode code point) fail, mouse button 0 and 4 fail, and a NaN coordinate fails; a wrong word
  // count gives a message quoting the line's expected form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<SimScriptEvent> events;
    std::string error;
    const std::string script = std::string("# two good lines first\n1 close\n") + c.line + "\n";
    EXPECT_FALSE(ParseSimScript(script, &events, &error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The rows not naming a setting show its defaults: 640x480, record rendering, year 2026, second 0
// and real_time off. The leap day 2024-02-29 is accepted here, while 2026-02-29 is refused below.
TEST(SimArguments, ValidCommandLinesGiveTheirOptions) {
  const struct {
    std::vector<std::string> args;
    int64_t updates;
    int width, height;
    SimRender render;
    int year, second;
    size_t dump_draws, screenshots;
  } cases[] = {
      {{"--updates", "10"}, 10, 640, 480, kRenderRecord, 2026, 0, 0, 0},
      {{"--updates", "0", "--size", "320x200"}, 0, 320, 200, kRenderRecord, 2026, 0, 0, 0},
      {{"--date", "2024-02-29 23:59:58", "--updates", "3"},
       3,
       640,
       480,
       kRenderRecord,
       2024,
       58,
       0,
       0},
      {{"--updates", "5", "--render", "gl", "--screenshot", "4:a.png", "--screenshot", "0:b.png"},
       5,
       640,
       480,
       kRenderGl,
       2026,
       0,
       0,
       2},
      {{"--updates", "5", "--dump-draw", "1:a.txt", "--dump-draw", "1:b.txt", "--render", "record"},
       5,
       640,
       480,
       kRenderRecord,
       2026,
       0,
       2,
       0},
  };
  // Repeated --dump-draw and --screenshot options each add an entry, even for the same update; a
  // screenshot at update 0 or 4 fits within 5 updates.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimArguments(c.args, &options, &error)) << error;
    EXPECT_EQ(options.updates, c.updates);
    EXPECT_EQ(options.width, c.width);
    EXPECT_EQ(options.height, c.height);
    EXPECT_EQ(options.render, c.render);
    EXPECT_EQ(options.date.year, c.year);
    EXPECT_EQ(options.date.second, c.second);
    EXPECT_EQ(options.dump_draws.size(), c.dump_draws);
    EXPECT_FALSE(options.real_time);
    EXPECT_EQ(options.screenshots.size(), c.screenshots);
  }
  // One command line carries every path option at once, to check each lands in its own field.
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimArguments(
      {"--updates", "9", "--dump-draw", "8:dir/x:y.txt", "--dump", "d.jsonl", "--audio-out",
       "a.wav", "--script", "s.txt", "--times", "t.txt", "--real-time", "--data", "my data/"},
      &options, &error));
  ASSERT_EQ(options.dump_draws.size(), 1u);
  EXPECT_EQ(options.dump_draws[0].update, 8);
  // Only the first colon splits the update from the path, so a later colon stays in the path.
  EXPECT_EQ(options.dump_draws[0].path, "dir/x:y.txt");
  EXPECT_EQ(options.dump, "d.jsonl");
  EXPECT_EQ(options.audio_out, "a.wav");
  EXPECT_EQ(options.script, "s.txt");
  EXPECT_EQ(options.times, "t.txt");
  // The data folder is kept as given, with its space and trailing slash.
  EXPECT_EQ(options.data, "my data/");
  EXPECT_TRUE(options.real_time);
}

// The error must name the argument at fault, whether it is missing, repeated, unknown or badly
// valued.
TEST(SimArguments, AnInvalidCommandLineIsAnErrorNamingTheArgument) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{}, "--updates"},
      {{"--updates", "-1"}, "--updates"},
      {{"--updates", "1x"}, "--updates"},
      {{"--updates", "5", "--updates", "6"}, "--updates"},
      {{"--updates", "5", "--frobnicate"}, "--frobnicate"},
      {{"--updates", "5", "--dump"}, "--dump"},
      {{"--updates", "5", "--script", ""}, "--script"},
      {{"--updates", "5", "--size", "640"}, "--size"},
      {{"--updates", "5", "--size", "0x480"}, "--size"},
      {{"--updates", "5", "--size", "20000x10"}, "--size"},
      {{"--updates", "5", "--render", "vulkan"}, "--render"},
      {{"--updates", "5", "--times", "a", "--times", "b"}, "--times"},
      {{"--updates", "5", "--data", ""}, "--data"},
      {{"--updates", "5", "--date", "2026-02-29 12:00:00"}, "--date"},
      {{"--updates", "5", "--date", "2026-1-1 12:00:00"}, "--date"},
      {{"--updates", "5", "--date", "2026-01-01 24:00:00"}, "--date"},
      {{"--updates", "5", "--dump-draw", "3"}, "--dump-draw"},
      {{"--updates", "5", "--dump-draw", "x:f"}, "--dump-draw"},
      {{"--updates", "5", "--dump-draw", "5:f"}, "--dump-draw"},
      {{"--updates", "5", "--screenshot", "1:f.png"}, "--screenshot"},
      {{"--updates", "5", "--render", "gl", "--screenshot", "9:f.png"}, "--screenshot"},
  };
  // Among the refusals: --updates is required; a size needs both parts and is refused at 0 wide or
  // 20000 wide; a date needs zero-padded fields and an hour below 24; a --dump-draw or
  // --screenshot update must be below the --updates count (5 of 5 fails); and --screenshot is
  // refused under the default record rendering.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    SimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimArguments(c.args, &options, &error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

}  // namespace
