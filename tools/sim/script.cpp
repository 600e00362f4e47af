// Reading slingward-sim's input scripts.
#include "tools/sim/script.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string_view>

#include "host/glfw_game.h"
#include "tools/sim/text.h"

namespace {

constexpr int kMaxWords = 6;  // the longest line: U mouse down BUTTON X Y
// The largest Unicode code point; char events accept 1 up to this.
constexpr int64_t kMaxCodePoint = 0x10FFFF;
constexpr int kScriptButtons = 3;          // script buttons 1..3: host buttons 0..2
constexpr int64_t kMaxResizeSide = 16384;  // pixels; as --size

// Whether some keyboard key produces the key code: the host delivers no other codes as keys.
bool IsKeyboardCode(int64_t code) {
  // Each key from 0 through GLFW_KEY_LAST is passed through the host's translation, and the code
  // is accepted if any key maps to it.
  for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
    // Codes 0 and below never match, whatever a key translates to.
    if (code > 0 && KXGlfwGame::TransKey(key) == code) return true;
  }
  return false;
}

// The line's words, up to '#'; false when there are more than kMaxWords.
bool SplitWords(std::string_view line, std::string_view* words, int* count) {
  // Everything from the first '#' on is dropped; with no '#', find returns npos and the whole line
  // is kept.
  line = line.substr(0, line.find('#'));
  *count = 0;
  size_t at = 0;
  while (true) {
    // Tabs and carriage returns separate words too, so files with CRLF line ends parse like LF
    // ones.
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return true;
    // The last word has no separator after it, so its end is clamped to the line's size.
    const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    // Checked before storing, so a seventh word returns false instead of writing past the caller's
    // kMaxWords array.
    if (*count == kMaxWords) return false;
    words[(*count)++] = line.substr(at, end - at);
    at = end;
  }
}

// One line with words; false with the reason in `error`.
bool ParseEvent(const std::string_view* w, int n, SimScriptEvent* out, std::string* error) {
  auto fail = [error](const std::string& message) {
    *error = message;
    return false;
  };
  // The first word is always the update number; the caller only passes lines with at least one
  // word.
  if (!ParseWholeInt(w[0], &out->update) || out->update < 0)
    return fail("'" + std::string(w[0]) + "' is not an update number");
  if (n < 2) return fail("an event is missing after the update number");
  const std::string_view what = w[1];
  KXScriptEvent& e = out->event;
  // Starts from a fresh event, so any field an event kind does not set keeps KXScriptEvent's
  // default.
  e = KXScriptEvent{kScriptClose};
  // The word count must match exactly, so trailing words are an error as well as missing ones.
  auto expect_words = [&](int wanted, const char* form) {
    if (n == wanted) return true;
    *error = std::string("expected \"U ") + form + "\"";
    return false;
  };
  // Positions go through ParseWholeNumber as doubles and are stored as floats in x and y.
  auto read_xy = [&](int at) {
    double x = 0, y = 0;
    if (!ParseWholeNumber(w[at], &x) || !ParseWholeNumber(w[at + 1], &y)) {
      *error = "the position '" + std::string(w[at]) + " " + std::string(w[at + 1]) +
               "' is not two numbers";
      return false;
    }
    e.x = static_cast<float>(x);
    e.y = static_cast<float>(y);
    return true;
  };
  int64_t code = 0;
  if (what == "key") {
    if (!expect_words(4, "key down|up CODE")) return false;
    if (w[2] != "down" && w[2] != "up")
      return fail("'" + std::string(w[2]) + "' is neither down nor up");
    e.kind = w[2] == "down" ? kScriptKeyDown : kScriptKeyUp;
    // Only codes that some keyboard key produces are allowed, so the script cannot send a key the
    // host would never deliver.
    if (!ParseWholeInt(w[3], &code) || !IsKeyboardCode(code))
      return fail("'" + std::string(w[3]) + "' is not the key code of a keyboard key");
    e.code = static_cast<int>(code);
  } else if (what == "char") {
    if (!expect_words(3, "char CODE")) return false;
    if (!ParseWholeInt(w[2], &code) || code < 1 || code > kMaxCodePoint)
      return fail("'" + std::string(w[2]) + "' is not a character code");
    e.kind = kScriptChar;
    e.code = static_cast<int>(code);
  } else if (what == "mouse") {
    // "move" is tested before the word count, because it takes five words while down and up take
    // six.
    if (n >= 3 && w[2] == "move") {
      if (!expect_words(5, "mouse move X Y")) return false;
      e.kind = kScriptMouseMove;
      return read_xy(3);
    }
    if (!expect_words(6, "mouse down|up BUTTON X Y")) return false;
    // A wrong second word in a six-word line lists move among the choices, since that is what the
    // line might have meant.
    if (w[2] != "down" && w[2] != "up")
      return fail("'" + std::string(w[2]) + "' is none of down, up, move");
    e.kind = w[2] == "down" ? kScriptMouseDown : kScriptMouseUp;
    if (!ParseWholeInt(w[3], &code) || code < 1 || code > kScriptButtons)
      return fail("'" + std::string(w[3]) + "' is not a mouse button 1..3");
    // Script buttons start at 1 and host buttons at 0: "mouse down 2 10 20" carries code 1.
    e.code = static_cast<int>(code) - 1;
    return read_xy(4);
  } else if (what == "focus") {
    if (!expect_words(3, "focus lost|gained")) return false;
    if (w[2] != "lost" && w[2] != "gained")
      return fail("'" + std::string(w[2]) + "' is neither lost nor gained");
    e.kind = w[2] == "lost" ? kScriptFocusLost : kScriptFocusGained;
  } else if (what == "resize") {
    if (!expect_words(4, "resize W H")) return false;
    int64_t width = 0, height = 0;
    if (!ParseWholeInt(w[2], &width) || !ParseWholeInt(w[3], &height) || width < 1 || height < 1 ||
        width > kMaxResizeSide || height > kMaxResizeSide)
      return fail("'" + std::string(w[2]) + " " + std::string(w[3]) +
                  "' is not a window size of 1 to 16384 pixels a side");
    e.kind = kScriptResize;
    // A resize carries its width and height in the position fields.
    e.x = static_cast<float>(width);
    e.y = static_cast<float>(height);
  } else if (what == "close") {
    if (!expect_words(2, "close")) return false;
    e.kind = kScriptClose;
  } else {
    return fail("'" + std::string(what) + "' is no event (key, char, mouse, focus, resize, close)");
  }
  return true;
}

}  // namespace

// Stops at the first bad line with its 1-based number in `error`; `out` then holds the events of
// the lines before it.
bool ParseSimScript(const std::string& text, std::vector<SimScriptEvent>* out, std::string* error) {
  out->clear();
  std::string_view rest = text;
  for (int64_t number = 1; !rest.empty(); ++number) {
    // A last line with no '\n' runs to the end of the text.
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // Drops the line and its newline. After a final '\n' the rest is empty, so no extra blank line
    // is counted.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::string_view words[kMaxWords];
    int count = 0;
    const bool fits = SplitWords(line, words, &count);
    // Blank and comment-only lines are skipped but still counted, so the number in an error
    // matches the line in the file.
    if (fits && count == 0) continue;  // blank, or only a comment
    // This reason is used only when the line has too many words; ParseEvent replaces it on its own
    // failures.
    std::string why = "more words than any event has";
    SimScriptEvent event;
    if (fits && ParseEvent(words, count, &event, &why)) {
      out->push_back(event);
      continue;
    }
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  }
  return true;
}
