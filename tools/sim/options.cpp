// Reading slingward-sim's command line, and its --help text.
#include "tools/sim/options.h"

#include <charconv>

#include "tools/sim/text.h"

const char kSimHelp[] = R"(Usage: slingward-sim --updates N [options]
       slingward-sim --replay FILE [options]

Runs the real game with no visible window on a virtual clock: the clock starts at 100000 ms
and moves 1000/60 ms per update, and the date is fixed, so the same arguments give the same
run. Updates are numbered from 0. Each one is a pass of the loop: the script's events for
it, the update, then one render. The data folder is "data" beside this program; the state
file is ./.tandemstate in the working directory, and the score service is reached where
SLINGWARD_SCORE_HOST ("host" or "host:port") says, as the game does.

Options:
  --updates N            run updates 0..N-1, then exit 0 (required)
  --size WxH             window size in pixels (default 640x480)
  --script FILE          input events, one per line (below)
  --dump FILE            JSON Lines: one object per update, after it ran
  --dump-draw U:FILE     after update U, the published draw list as text (repeatable)
  --screenshot U:FILE    after the render that follows update U, the window's pixels as a
                         PNG (repeatable; needs --render gl)
  --audio-out FILE       the mix as a 16-bit stereo 44100 Hz WAV, rendered through OpenAL
                         Soft's loopback device: exactly 735 frames (1/60 s) per update
  --times FILE           how long each update took on the wall clock: one line "U MS" per
                         update (the events, the update and the render), then the slowest
                         as "slowest U MS"; the only output that differs from run to run
  --data DIR             read the game's data files from DIR instead of the data folder
                         beside this program
  --replay FILE          play a replay of a game in place of input: the game loads, then
                         plays the recorded game from its start to the update that filed
                         it, and the run ends there (--updates, when given, ends it
                         earlier). Exit 0 when the game reached the recorded result, 1
                         (with the reason on standard error) when it did not or the
                         replay cannot be played here (another version of the game, other
                         data files). No state file is written, nothing is sent, and no
                         --script goes with it. Numbering counts the loading updates too.
  --real-time            run no faster than the game does, 60 updates per second of the
                         wall clock, so that its worker threads get the time they would
                         have (with --times: what updates cost as a player sees them)
  --date "YYYY-MM-DD HH:MM:SS"
                         the date the game sees (default 2026-01-01 12:00:00)
  --render gl|record     gl: the real renderer on a hidden window (needs an X display);
                         record: the recording device, no display (default)
  --help                 this text

Script lines (U: the update before which the event is delivered; blank lines and
everything from '#' on are ignored):
  U key down CODE        a keyboard key by the program's key code (Windows virtual-key
  U key up CODE          numbers: 13 Enter, 27 Escape, 32 Space, 37..40 Left Up Right
                         Down, 65..90 A..Z, 112..123 F1..F12; F4 ends the game)
  U char CODE            a typed character by its code point
  U mouse down BUTTON X Y
  U mouse up BUTTON X Y  BUTTON 1 left, 2 right, 3 middle (the program's key codes of
                         the mouse buttons); X Y in window pixels from the top left
  U mouse move X Y
  U focus lost           the window loses the keyboard focus: the game is suspended
  U focus gained         it gets it back: the game resumes
  U resize W H           the window is dragged to W x H pixels
  U close                the window's close button
Any other line is an error naming its number: exit 2, and nothing runs.

While suspended, an update number passes without an update: the render and the 1/60 s of
sound still happen, and the dump line says "suspended":true.

Dump fields: u (update number), suspended, mode (game mode: 0 menu, 1 leaving a game, 10
playing, 11 starting), overlay (0 none, 1 options, 2 credits, 3 name entry), loader (loading
step, 0 when done), paused, end (updates since the game ended, 0 when none), reason (end
banner), type (1 Easy, 2 Normal, 3 Hard), score, kills, creatures (alive), shells (in
flight), aim (the cannon's aim offset, degrees), entries (draw-list entries published),
sfx (effect slots played in this update, in order), music (0 none, 1 playing, 2 paused),
shown_score (the score readout, easing toward score), saves (save-record writes so far),
plays (finished games, as saved), can_send (1 when no score exchange is in flight), online
(1 once the score service's boards arrived),
fullscreen, music_volume and sfx_volume (0..10), invert_left and invert_right (stick y
inversion), screenshot_mode, framerate (the frame-rate display), options_row and
options_scroll (the options screen's cursor row and list position), pause_row (the pause
screen's cursor: 0 quit, 1 resume, 2 options), pause_icons (x of its icon column, -64..64),
rally and best (the pause toy's), credit (first line of the credits entry on show, a
multiple of 5) and credit_turn (its bloom angle, -90..270), name_box (the name entry's
cursor box), name (the 13 name characters as code points), online_scores (the online boards'
scores: Easy's five places, then Normal's, then Hard's).

Draw list files: one entry per line, 12 numbers separated by spaces:
  kind slot frame x y rotation scalex scaley alpha r g b
Image entries (kind 1) fill every column as named. Other kinds have no slot (0) or frame:
their first two parameters go in columns x and y and their third in column frame -
rectangle and oval (2, 3): x y, and w in frame; triangle (4) and line (5): x1 y1, and x2
in frame; blend (102): the mode in x; skew (101): none.

Exit status: 0 after N updates, or when the game ends itself earlier (F4, "Quit", the close
event); 255 on a runtime error of the game; 2 for a bad argument or script line; 1 when the
run itself fails (an output file cannot be written, no OpenGL window, no loopback device).
)";

namespace {

// Each side of --size is checked against this from 1 up to it, and script resize events use the
// same bound.
constexpr int kMaxWindowSide = 16384;  // pixels; the largest texture the renderer takes
// 2^40 = 1099511627776 updates, over 500 years at 60 updates a second: the upper bound --updates
// accepts, and the run length used when a replay is given without --updates.
constexpr int64_t kMaxUpdates = int64_t{1} << 40;

// "U:FILE" with U an update number.
bool ParseFileAt(const std::string& text, SimFileAt* out) {
  // Only the first colon splits, so later colons stay in the path: "12:out:a.txt" is update 12 and
  // path "out:a.txt".
  const size_t colon = text.find(':');
  // No colon, or nothing after it ("5:"), is not U:FILE, which also guarantees a non-empty path.
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  if (!ParseWholeInt(std::string_view(text).substr(0, colon), &out->update)) return false;
  out->path = text.substr(colon + 1);
  // A negative update is rejected only after `out` was filled; callers use `out` only when this
  // returns true.
  return out->update >= 0;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  // Splits at the first 'x': "640x480" gives "640" and "480".
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  // Read into 64-bit values and range-checked before narrowing to int, so an oversized side fails
  // instead of wrapping.
  int64_t w = 0, h = 0;
  if (!ParseWholeInt(std::string_view(text).substr(0, x), &w) ||
      !ParseWholeInt(std::string_view(text).substr(x + 1), &h))
    return false;
  // Both sides must lie in 1..kMaxWindowSide; "0x480" and "640x20000" fail here, and on failure
  // width and height are left untouched.
  if (w < 1 || h < 1 || w > kMaxWindowSide || h > kMaxWindowSide) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2026 are not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "YYYY-MM-DD HH:MM:SS", a real date and time of day.
bool ParseDate(const std::string& text, SimDate* out) {
  // A template of the accepted text: each 'd' must be an ASCII digit, and every other character
  // must match exactly.
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  // sizeof counts the terminating NUL, so the text must be exactly 19 characters.
  if (text.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  // Because the shape check admits only digits, from_chars always consumes the whole field here,
  // giving 0..9999 for the year and 0..99 for the rest.
  auto field = [&text](size_t at, size_t length) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);
    return value;
  };
  // Field offsets follow the template: year at 0, month 5, day 8, hour 11, minute 14, second 17,
  // each two digits except the four-digit year.
  SimDate d{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  // February is listed as 28; a leap year adds its 29th day below.
  static constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Checked before indexing kDaysIn, so a month of 00 or 13 cannot read outside the table.
  if (d.month < 1 || d.month > 12) return false;
  const int days = kDaysIn[d.month - 1] + (d.month == 2 && IsLeapYear(d.year) ? 1 : 0);
  // The fields are digits, so none can be negative; only the upper limits and day 0 need checking.
  // "2026-04-31 00:00:00" fails (April has 30 days), and "2024-02-29 23:59:59" passes.
  if (d.day < 1 || d.day > days || d.hour > 23 || d.minute > 59 || d.second > 59) return false;
  *out = d;
  return true;
}

}  // namespace

// Starts from a default SimOptions and records which single-use options have been seen, so a
// duplicate is an error rather than a silent override.
bool ParseSimArguments(const std::vector<std::string>& args, SimOptions* out, std::string* error) {
  *out = SimOptions();
  bool given_updates = false, given_size = false, given_script = false, given_dump = false,
       given_audio = false, given_date = false, given_render = false, given_times = false,
       given_data = false, given_replay = false;
  // Stores the message and returns false, so each `return fail(...)` ends the parse with that
  // reason.
  auto fail = [error](const std::string& message) {
    *error = message;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // The two flags take no value; repeating one just sets it true again.
    if (name == "--help" || name == "--real-time") {
      (name == "--help" ? out->help : out->real_time) = true;
      continue;
    }
    // Every other option takes one value, and each but the repeatable ones is given once.
    const bool known = name == "--updates" || name == "--size" || name == "--script" ||
                       name == "--dump" || name == "--dump-draw" || name == "--screenshot" ||
                       name == "--audio-out" || name == "--date" || name == "--render" ||
                       name == "--times" || name == "--data" || name == "--replay";
    // Any other word, including a stray value with no option before it, ends the parse.
    if (!known) return fail("unknown argument '" + name + "' (see --help)");
    // An option that needs a value may not be the last argument.
    if (i + 1 >= args.size()) return fail(name + ": a value is missing");
    // The next argument is taken as the value even if it looks like an option: "--dump --help"
    // dumps to a file named "--help".
    const std::string& value = args[++i];
    // An empty value is refused for every option, so an empty string in SimOptions always means
    // "not given".
    if (value.empty()) return fail(name + ": the value is empty");
    // Returns true only the first time the flag is seen, and marks it either way.
    auto once = [&](bool* given) {
      const bool first = !*given;
      *given = true;
      return first;
    };
    if (name == "--updates") {
      if (!once(&given_updates)) return fail("--updates: given twice");
      // An --updates of 0 is accepted and runs no update; the bounds also keep -1 meaning "not
      // given" for the required check after the loop.
      if (!ParseWholeInt(value, &out->updates) || out->updates < 0 || out->updates > kMaxUpdates)
        return fail("--updates: '" + value + "' is not a count of updates");
    } else if (name == "--size") {
      if (!once(&given_size)) return fail("--size: given twice");
      if (!ParseSize(value, &out->width, &out->height))
        return fail("--size: '" + value + "' is not WxH with sides of 1 to 16384 pixels");
    } else if (name == "--script") {
      if (!once(&given_script)) return fail("--script: given twice");
      out->script = value;
    } else if (name == "--dump") {
      if (!once(&given_dump)) return fail("--dump: given twice");
      out->dump = value;
    } else if (name == "--audio-out") {
      if (!once(&given_audio)) return fail("--audio-out: given twice");
      out->audio_out = value;
    } else if (name == "--times") {
      if (!once(&given_times)) return fail("--times: given twice");
      out->times = value;
    } else if (name == "--data") {
      if (!once(&given_data)) return fail("--data: given twice");
      out->data = value;
    } else if (name == "--replay") {
      if (!once(&given_replay)) return fail("--replay: given twice");
      out->replay = value;
    } else if (name == "--date") {
      if (!once(&given_date)) return fail("--date: given twice");
      if (!ParseDate(value, &out->date))
        return fail("--date: '" + value + "' is not a date \"YYYY-MM-DD HH:MM:SS\"");
    } else if (name == "--render") {
      if (!once(&given_render)) return fail("--render: given twice");
      // The match is exact and case-sensitive: "GL" is refused.
      if (value == "gl") {
        out->render = kRenderGl;
      } else if (value == "record") {
        out->render = kRenderRecord;
      } else {
        return fail("--render: '" + value + "' is neither gl nor record");
      }
    } else {
      // Only --dump-draw and --screenshot reach this branch. They may repeat, even with the same
      // update, so there is no once() check.
      SimFileAt at;
      if (!ParseFileAt(value, &at)) return fail(name + ": '" + value + "' is not U:FILE");
      (name == "--dump-draw" ? out->dump_draws : out->screenshots).push_back(at);
    }
  }
  // --help skips every check that spans several options, though bad values read in the loop have
  // already failed.
  if (out->help) return true;
  // Checked after the loop, so the two options conflict whichever comes first on the line.
  if (!out->replay.empty() && !out->script.empty())
    return fail("--replay: the replay is the input; no --script goes with it");
  // updates is still -1 only when --updates was never given, since a given value must be 0 or
  // more.
  if (out->updates < 0 && out->replay.empty()) return fail("--updates: required (see --help)");
  // A replay ends its run: it lasts at most two hours, and its game is loaded first.
  if (out->updates < 0) out->updates = kMaxUpdates;
  // True when any file names an update at or past the last one run: with --updates 10, "9:a"
  // passes and "10:a" fails.
  auto past_the_run = [out](const std::vector<SimFileAt>& files) {
    for (const SimFileAt& f : files) {
      if (f.update >= out->updates) return true;
    }
    return false;
  };
  // This runs after updates has been defaulted, so with a replay alone only an update of 2^40 or
  // more fails.
  if (past_the_run(out->dump_draws))
    return fail("--dump-draw: an update past the run (the last one is --updates - 1)");
  if (past_the_run(out->screenshots))
    return fail("--screenshot: an update past the run (the last one is --updates - 1)");
  // Checked after the loop, so --render gl may come before or after --screenshot.
  if (!out->screenshots.empty() && out->render != kRenderGl)
    return fail("--screenshot: needs --render gl");
  return true;
}
