// The runtime error path as seen from outside: what a failing program prints on standard
// output and standard error, and how the debugger stop's commands end it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace {

const std::string kProbe = ERROR_PROBE_PATH;
const std::string kMarker = "{{~~(null)~~}}\n\n";  // the stop's source marker and empty line

struct StopCase {
  const char* name;
  const char* input;  // commands on standard input
  int status;
  const char* out;
  const char* err;
};

const StopCase kStopCases[] = {
    {"end of input", "", 255, "Tandem Runtime Error : boom\n\n", "{{~~(null)~~}}\n\n"},
    {"quit", "q\n", 0, "Tandem Runtime Error : boom\n\n", "{{~~(null)~~}}\n\n"},
    {"help then quit", "?\n?\nq\n", 0, "Tandem Runtime Error : boom\n\n", "{{~~(null)~~}}\n\n"},
    {"resume repeats the report", "e\nr\n", 255,
     "Tandem Runtime Error : boom\n\nTandem Runtime Error : boom\n\nTandem Runtime Error : "
     "boom\n\n",
     "{{~~(null)~~}}\n\n{{~~(null)~~}}\n\n{{~~(null)~~}}\n\n"},
    {"step then quit", "s\nq\n", 0,
     "Tandem Runtime Error : boom\n\nTandem Runtime Error : boom\n\n",
     "{{~~(null)~~}}\n\n{{~~(null)~~}}\n\n"},
    {"unknown command", "x y\n", 255, "Tandem Runtime Error : boom\n\n????? x y ?????\n",
     "{{~~(null)~~}}\n\n"},
    {"command without line end", "q", 255, "Tandem Runtime Error : boom\n\n", "{{~~(null)~~}}\n\n"},
};

TEST(RuntimeError, DebuggerStopCommands) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = RunProcess({kProbe, "error", "boom"}, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RuntimeError, OverlongCommandLineEndsWithFailure) {
  // The stop reads at most 255 characters a line; the rest of a longer line has no line end.
  const ProcessResult r = RunProcess({kProbe, "error", "boom"}, std::string(300, 'q') + "\n");
  EXPECT_EQ(r.status, 255);
}

TEST(RuntimeError, EmptyMessageExitsSilently) {
  const ProcessResult r = RunProcess({kProbe, "error", ""}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(RuntimeError, MessageUnitsAreCutToEightBits) {
  // U+0141 keeps its low byte 0x41 ('A'); U+00E9 survives as itself and prints as UTF-8.
  const ProcessResult r = RunProcess({kProbe, "error-units", "141", "e9"}, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Tandem Runtime Error : A\xC3\xA9\n\n");
}

TEST(RuntimeError, InspectShowsOnlyLiveObjects) {
  const ProcessResult r = RunProcess({kProbe, "inspect"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Tandem Runtime Error : inspect\n\n");
  // A live object shows its debug() text; null and a made-up address show an empty line.
  EXPECT_EQ(r.err, kMarker + "+Object\n" + "\n" + "\n");
}

TEST(RuntimeError, OversizedArrayIsARuntimeError) {
  const ProcessResult r = RunProcess({kProbe, "huge-array"}, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Tandem Runtime Error : Array too large\n\n");
}

struct PrintCase {
  std::vector<std::string> units;  // hexadecimal code units
  std::string bytes;               // what kxPrint writes
};

TEST(KxPrint, EncodesEachUnitAsUtf8) {
  const PrintCase cases[] = {
      {{"41", "42"}, "AB\n"},
      {{"7f", "80"}, "\x7f\xC2\x80\n"},
      {{"7ff", "800"}, "\xDF\xBF\xE0\xA0\x80\n"},
      {{"20ac"}, "\xE2\x82\xAC\n"},
      {{"d83d", "de00"}, "\xED\xA0\xBD\xED\xB8\x80\n"},  // surrogates each on their own
      {{"ffff"}, "\xEF\xBF\xBF\n"},
      {{"41", "0", "42"}, "A\n"},  // a zero unit ends the text
      {{}, "\n"},
  };
  for (const PrintCase& c : cases) {
    std::vector<std::string> argv = {kProbe, "print"};
    argv.insert(argv.end(), c.units.begin(), c.units.end());
    const ProcessResult r = RunProcess(argv, "");
    SCOPED_TRACE(::testing::PrintToString(c.units));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.bytes);
  }
}

}  // namespace
