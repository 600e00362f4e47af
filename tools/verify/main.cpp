// slingward-verify FILE...: re-runs each replay file with the game's own code on the headless
// host (the recording renderer, a mixer that never plays, no window, no network, no state file)
// from the state it started in, and prints one JSON line per file:
//   {"file":…,"ok":true|false,"board":N,"score":N,"kills":N,"identity":"…","updates":N,"reason":"…"}
// ok only when the re-run files the recorded board, score and kills after exactly the recorded
// updates, having read exactly the recorded input. Each file runs in a child process of its own,
// so that whatever one file does to the game (end it, crash it) touches no other.
// Exit status: 0 when every file verified, 1 otherwise, 2 on a usage error.
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "game/replays.h"
#include "graphics/recording_device.h"
#include "host/glfw_game.h"
#include "host/headless_game.h"
#include "kova/draw.h"
#include "replay/replay.h"

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kWindowWidth = 640, kWindowHeight = 480;  // the replay gives the sizes it used
constexpr int64_t kClockStart = 100000;                 // ms; the replay gives its own clock
constexpr int kAudioHertz = 44100;
// Updates the game may take to load before the replay starts.
constexpr int64_t kMaxLoadUpdates = 60 * 60;
constexpr size_t kMaxResultLine = 4096;

const char kUsage[] =
    "Usage: slingward-verify [--data DIR] FILE...\n"
    "Re-runs each replay file and prints one JSON line per file; exit 0 when all verified.\n"
    "  --data DIR  the game's data folder (default: the data folder beside this program)\n";

// The headless host without the player's state file: nothing is read, nothing written.
class VerifyHost : public KXHeadlessGame {
 public:
  using KXHeadlessGame::KXHeadlessGame;
  String LoadState() override { return String(); }
  int SaveState(String) override { return 0; }
};

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Control characters, and bytes of a name that may not be UTF-8, as the code point of
      // the byte itself.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

struct Line {
  bool ok = false;
  int board = 0;
  int64_t score = 0, kills = 0, updates = 0;
  std::string identity, reason;
};

std::string Json(const std::string& file, const Line& l) {
  std::string out = "{\"file\":";
  AppendJsonString(out, file);
  out += l.ok ? ",\"ok\":true" : ",\"ok\":false";
  out += ",\"board\":" + std::to_string(l.board) + ",\"score\":" + std::to_string(l.score) +
         ",\"kills\":" + std::to_string(l.kills) + ",\"identity\":";
  AppendJsonString(out, l.identity);
  out += ",\"updates\":" + std::to_string(l.updates) + ",\"reason\":";
  AppendJsonString(out, l.reason);
  out += "}\n";
  return out;
}

// The file's claims, when its head can be read at all.
Line Claims(const std::string& file, std::string* reason) {
  Line line;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    uint8_t block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
      bytes.insert(bytes.end(), block, block + n);
      if (bytes.size() > replay::kMaxFileBytes) break;
    }
    std::fclose(f);
  } else {
    *reason = std::string("cannot be read: ") + std::strerror(errno);
    return line;
  }
  replay::Summary s;
  if (!replay::Inspect(bytes, &s, reason)) return line;
  line.board = s.board;
  line.score = s.score;
  line.kills = s.kills;
  line.updates = s.updates;
  line.identity = s.identity;
  return line;
}

// The child's work: one file re-run, its line written to `out`. Returns the exit status.
int VerifyOne(int argc, char** argv, const std::string& file, const std::string& data, int out) {
  // The game's own output (a runtime error's report, say) must not reach the JSON lines, and
  // its debugger stop must find no commands.
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  std::string reason;
  Line line = Claims(file, &reason);
  auto emit = [&]() {
    const std::string text = Json(file, line);
    if (write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return kStatusFailed;
    return line.ok ? 0 : kStatusFailed;
  };
  if (!reason.empty()) {
    line.reason = reason;
    return emit();
  }

  auto* game = new VerifyHost(kWindowWidth, kWindowHeight);  // lives until the child exits
  game->SetClockStart(kClockStart);
  if (!data.empty()) game->SetDataFolder(data);
  kx_graphics_UseRecordingDevice();
  gxtkAudio::UseLoopback(kAudioHertz);  // a mixer that is never rendered: nothing plays
  try {
    kx_std_main(argc, const_cast<const char**>(argv));
  } catch (ThrowableObject* ex) {
    game->Die(ex);
  }
  GameReplayEndProgram(false);
  // A render's picture is not needed, only what it changes (the screen's fit, the camera).
  kx_kova_RenderDraws = false;
  if (!GameReplayLoad(file, &reason)) {
    line.reason = reason;
    return emit();
  }
  game->Start();
  const int64_t limit = kMaxLoadUpdates + line.updates + 1;
  for (int64_t step = 0; step < limit && !GameReplayResult().finished; ++step) game->Step();
  const GameReplayOutcome& o = GameReplayResult();
  if (o.filed) {
    line.board = o.board;
    line.score = o.score;
    line.kills = o.kills;
    line.updates = o.updates;
  }
  line.ok = o.finished && o.ok;
  line.reason = !o.finished ? "the game did not finish loading" : o.ok ? "" : o.reason;
  return emit();
}

}  // namespace

int main(int argc, char** argv) {
  // No sound is ever played here, but the audio library probes its backends when it starts,
  // and a sound server's client may write shared-memory files or open sockets (which a
  // sandbox's limits refuse): only its null backend is let in.
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::string data;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--data") {
      if (i + 1 >= argc || !data.empty() || argv[i + 1][0] == 0) {
        std::fprintf(stderr, "slingward-verify: --data: one folder, given once\n%s", kUsage);
        return kStatusUsage;
      }
      data = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--" && files.empty()) {
      std::fprintf(stderr, "slingward-verify: unknown argument '%s'\n%s", arg.c_str(), kUsage);
      return kStatusUsage;
    } else if (arg != "--" || !files.empty()) {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "slingward-verify: no replay file given\n%s", kUsage);
    return kStatusUsage;
  }

  bool all_ok = true;
  for (const std::string& file : files) {
    int fds[2];
    if (pipe(fds) != 0) return kStatusFailed;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      _exit(VerifyOne(1, argv, file, data, fds[1]));
    }
    close(fds[1]);
    std::string text;
    char block[512];
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) {
      if (text.size() < kMaxResultLine) text.append(block, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) status = -1;
    const bool complete = !text.empty() && text.back() == '\n' && text.size() <= kMaxResultLine;
    if (!complete) {
      // The child ended without its line: the game ended the program, or crashed.
      std::string reason;
      Line line = Claims(file, &reason);
      line.reason = pid < 0 ? "could not start a re-run"
                    : WIFSIGNALED(status)
                        ? "the re-run was killed by signal " + std::to_string(WTERMSIG(status))
                        : "the game ended the program during the re-run";
      text = Json(file, line);
    }
    const bool ok = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    text.find("\"ok\":true") != std::string::npos;
    all_ok = all_ok && ok;
    std::fputs(text.c_str(), stdout);
  }
  std::fflush(stdout);
  return all_ok ? 0 : kStatusFailed;
}
