// The slingward-sim child-process fixture and its readers.
#include "tests/sim/sim_fixture.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>

namespace {

// A cursor over one line of JSON.
struct JsonCursor {
  // The line is held by reference, so the cursor must not outlive it; `at` is the index of the
  // next unread character and never passes the line's end.
  const std::string& s;
  size_t at = 0;

  // Consumes `c` only when it is the next character; at the end of the line it fails without
  // moving.
  bool Eat(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Matches the letters alone, with no check of what follows them.
  bool Word(const char* word) {
    const std::string w(word);
    if (s.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  }
  // The key is the text up to the next quote, taken as it stands.
  bool Key(std::string* key) {
    if (!Eat('"')) return false;
    const size_t end = s.find('"', at);
    if (end == std::string::npos) return false;
    *key = s.substr(at, end - at);
    at = end + 1;
    return true;
  }
  // Gathers the run of characters a number can hold, then requires from_chars to use all of it:
  // "1-2" gathers three characters, from_chars stops at "-", so it fails; an empty run fails too.
  bool Number(double* value) {
    const size_t start = at;
    while (at < s.size() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '-' ||
                             s[at] == '+' || s[at] == '.' || s[at] == 'e' || s[at] == 'E'))
      ++at;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + at, *value);
    return at > start && ec == std::errc() && end == s.data() + at;
  }
  // Tries true and false first, then an integer array, and reads anything else as a number.
  bool Value(SimJsonValue* v) {
    for (const bool b : {true, false}) {
      if (Word(b ? "true" : "false")) {
        v->type = SimJsonValue::kBool;
        v->boolean = b;
        return true;
      }
    }
    if (Eat('[')) {
      v->type = SimJsonValue::kIntArray;
      // "[]" gives an empty array.
      if (Eat(']')) return true;
      do {
        double n = 0;
        // Each element must be whole: 2.5 casts to 2, differs from 2.5, and rejects the line.
        if (!Number(&n) || n != static_cast<double>(static_cast<int64_t>(n))) return false;
        v->ints.push_back(static_cast<int64_t>(n));
      } while (Eat(','));
      return Eat(']');
    }
    v->type = SimJsonValue::kNumber;
    return Number(&v->number);
  }
};

// Little-endian: bytes 0x10 0x00 at `at` read as 16, built from the highest byte down.
uint32_t Le(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

// Nothing skips spaces, so the line must be compact; "{}" fails because Key needs a quote, and the
// line must end right after the closing brace.
std::optional<SimJsonObject> ParseDumpLine(const std::string& line) {
  JsonCursor c{line};
  SimJsonObject object;
  if (!c.Eat('{')) return std::nullopt;
  do {
    std::string key;
    SimJsonValue value;
    if (!c.Key(&key) || !c.Eat(':') || !c.Value(&value)) return std::nullopt;
    // emplace keeps the first value of a repeated key, so a repeat rejects the whole line.
    if (!object.emplace(key, value).second) return std::nullopt;
  } while (c.Eat(','));
  if (!c.Eat('}') || c.at != line.size()) return std::nullopt;
  return object;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // getline drops each line end; a file that cannot be opened gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SimWavHeader ReadWavHeader(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  SimWavHeader h;
  constexpr size_t kHeaderBytes = 44;
  // A file shorter than the 44-byte header leaves `ok` false and every field 0.
  if (bytes.size() < kHeaderBytes) return h;
  // Every field is read at its fixed offset even when `ok` is false.
  h.ok = bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 8, "WAVEfmt ") == 0 &&
         Le(bytes, 16, 4) == 16 && bytes.compare(36, 4, "data") == 0;
  h.riff_size = Le(bytes, 4, 4);
  h.format = Le(bytes, 20, 2);
  h.channels = Le(bytes, 22, 2);
  h.hertz = Le(bytes, 24, 4);
  h.byte_rate = Le(bytes, 28, 4);
  h.block_align = Le(bytes, 32, 2);
  h.bits = Le(bytes, 34, 2);
  h.data_size = Le(bytes, 40, 4);
  h.bytes_after_header = bytes.size() - kHeaderBytes;
  return h;
}

// Records the working folder and moves into the temporary one so the game's state file lands
// there; TearDown moves back.
void SimRunTest::SetUp() {
  char folder[PATH_MAX];
  ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
  previous_folder_ = folder;
  ASSERT_EQ(chdir(Path("").c_str()), 0);
}

void SimRunTest::TearDown() { EXPECT_EQ(chdir(previous_folder_.c_str()), 0); }

ProcessResult SimRunTest::Run(const std::vector<std::string>& args,
                              const std::vector<std::string>& env) const {
  std::vector<std::string> argv{SLINGWARD_SIM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment{"SLINGWARD_SCORE_HOST=127.0.0.1:" +
                                       std::to_string(no_score_service_.port())};
  environment.insert(environment.end(), env.begin(), env.end());
  ChildProcess child(argv, environment);
  EXPECT_TRUE(child.started()) << SLINGWARD_SIM_PATH;
  return child.Wait(60);
}

// [SECTION] Scripted runs

std::string Tap(int u, int key) {
  // The key is down for updates u and u + 1 and up from u + 2.
  return std::to_string(u) + " key down " + std::to_string(key) + "\n" + std::to_string(u + 2) +
         " key up " + std::to_string(key) + "\n";
}

std::string Taps(int& u, const std::vector<int>& keys) {
  std::string script;
  for (const int key : keys) {
    script += Tap(u, key);
    // Six updates apart, each release comes well before the next press.
    u += 6;
  }
  return script;
}

std::string Typed(int& u, char c) {
  // A lower-case letter is reported with its upper-case key code ('v' gives 86), while the char
  // line carries the character itself (118).
  const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  std::string script = std::to_string(u) + " key down " + std::to_string(key) + "\n" +
                       std::to_string(u) + " char " + std::to_string(int(c)) + "\n" +
                       std::to_string(u + 2) + " key up " + std::to_string(key) + "\n";
  u += 4;
  return script;
}

std::string Click(int u, int x, int y) {
  const std::string at = " 1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  // substr(2) drops the button number for the move line; the move comes before the press in the
  // same update, so the press lands at (x, y).
  return std::to_string(u) + " mouse move" + at.substr(2) + std::to_string(u) + " mouse down" + at +
         std::to_string(u + 2) + " mouse up" + at;
}

std::vector<SimJsonObject> SimScriptTest::Play(const std::string& script, int updates,
                                               const std::string& wav,
                                               const std::vector<std::string>& extra,
                                               const std::vector<std::string>& env) {
  std::vector<std::string> args = {"--updates", std::to_string(updates),
                                   "--script",  WriteScript("script.txt", script),
                                   "--dump",    Path("dump.jsonl")};
  if (!wav.empty()) args.insert(args.end(), {"--audio-out", wav});
  args.insert(args.end(), extra.begin(), extra.end());
  const ProcessResult r = Run(args, env);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<SimJsonObject> dump;
  for (const std::string& line : ReadLines(Path("dump.jsonl"))) {
    const auto object = ParseDumpLine(line);
    // A line that fails to parse is reported and left out, so every later object moves one index
    // down.
    EXPECT_TRUE(object.has_value()) << line;
    if (object) dump.push_back(*object);
  }
  return dump;
}

int SimScriptTest::Field(const SimJsonObject& o, const char* name) {
  const auto it = o.find(name);
  // The number is truncated toward zero; a boolean or array field reads 0.
  return it == o.end() ? -9999 : static_cast<int>(it->second.number);
}

std::vector<int64_t> SimScriptTest::Sounds(const SimJsonObject& o) {
  const auto it = o.find("sfx");
  return it == o.end() ? std::vector<int64_t>{} : it->second.ints;
}

int SimScriptTest::FirstWhere(const std::vector<SimJsonObject>& dump, const char* field, int value,
                              int from) {
  // A negative `from` converts to a huge size_t, so the loop never runs and -1 comes back.
  for (size_t u = from; u < dump.size(); ++u) {
    if (Field(dump[u], field) == value) return static_cast<int>(u);
  }
  return -1;
}
