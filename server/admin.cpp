// The operator's commands; see admin.h. Each opens the store as the service does (an SQLite
// file must exist already: a mistyped path is an error, not a new empty store).
#include "server/admin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "server/codec.h"
#include "server/log.h"
#include "server/store/store.h"

namespace scores {

// This text follows every usage error. The exit statuses it lists are Usage's 2, Run's 0 and
// RunAdmin's catch, which returns 1.
const char* const kAdminUsage =
    "  slingward-scores remove --db DATABASE --player ID [--board N]\n"
    "      removes the player's entry on board N (1..3), or on every board\n"
    "  slingward-scores ban --db DATABASE --player ID\n"
    "      removes every entry of the player and refuses the identity's submissions\n"
    "      from then on (answered 400 \"banned\")\n"
    "  slingward-scores list --db DATABASE --board N [--top K]\n"
    "      prints the best K (default 10) of board N: rank, name, score, kills, the\n"
    "      time the score was first sent (UTC), \"yes\" when a replay proved the score,\n"
    "      and the identity\n"
    "  slingward-scores replay --db DATABASE --player ID --board N --out FILE\n"
    "      writes the replay that proved the player's verified best on board N to the\n"
    "      new file FILE\n"
    "  slingward-scores backup --db DATABASE --to FILE\n"
    "      copies an SQLite store, consistently, into the new file FILE while services\n"
    "      use it (for PostgreSQL use pg_dump)\n"
    "  ID is the player's 17-digit identity. Exit status: 0 done, 1 the store failed,\n"
    "  2 bad usage.\n";

namespace {

// Required options must be present and non-empty. Optional options may be absent. Any other option
// is rejected.
struct Command {
  const char* name;
  std::vector<const char*> required, optional;
};

const Command kCommands[] = {
    {"remove", {"--db", "--player"}, {"--board"}},
    {"ban", {"--db", "--player"}, {}},
    {"list", {"--db", "--board"}, {"--top"}},
    {"backup", {"--db", "--to"}, {}},
    {"replay", {"--db", "--player", "--board", "--out"}, {}},
};

// The whole text must be a decimal int within [low, high]. from_chars accepts no leading "+" or
// whitespace, so "+2", " 2" and "2x" fail. On failure, *out is left unchanged.
bool ReadNumber(const std::string& text, int low, int high, int* out) {
  int value = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || at != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

// Microseconds since 1970 as "2026-01-01 12:00:00" (UTC).
std::string Time(int64_t micros) {
  // Integer division truncates toward zero, so the sub-second part is dropped.
  const time_t seconds = static_cast<time_t>(micros / 1000000);
  tm utc{};
  // gmtime_r fails for times it cannot represent, and those print as "-".
  if (!gmtime_r(&seconds, &utc)) return "-";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// Writes `bytes` to the file `path`, which must not exist yet: whole or not at all.
void WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // O_EXCL makes open fail when the path already exists, so no file is ever overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    throw StoreError("cannot create " + path + ": " + std::strerror(error));
  }
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    // Short writes are continued from `at`. A write that returns zero or an error ends the loop.
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  // errno is saved before close and unlink can change it.
  const int error = errno;
  // fsync before close ensures success is reported only once all bytes reached the disk.
  const bool ok = at == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok) {
    // Removing the partial file leaves the path either complete or absent.
    unlink(path.c_str());
    throw StoreError("cannot write " + path + ": " + std::strerror(error));
  }
}

int Usage(std::FILE* err, const std::string& why) {
  std::fprintf(err, "slingward-scores: %s\n\nUsage:\n%s", why.c_str(), kAdminUsage);
  return 2;
}

int Run(const Command& command, std::map<std::string, std::string>& opt, std::FILE* out) {
  // RunAdmin has already checked that --db is present and non-empty.
  const std::string& db = opt["--db"];
  // Checking existence first keeps OpenStore from creating an empty SQLite file at a mistyped
  // path. PostgreSQL URLs skip this check.
  if (!IsPostgresUrl(db) && !std::filesystem::exists(db)) {
    throw StoreError("no database " + db + ": the file does not exist");
  }
  const std::unique_ptr<Store> store = OpenStore(db);
  // player is empty for list and backup, which take no --player.
  const std::string player = opt.count("--player") ? opt["--player"] : "";
  const std::string name = command.name;
  if (name == "remove") {
    int board = 0;
    // --board was already validated in RunAdmin, so the result is ignored. An absent --board
    // leaves 0, which the message below, and the call to Remove here, treat as every board.
    if (opt.count("--board")) ReadNumber(opt["--board"], 1, kBoards, &board);
    const int removed = store->Remove(player, board);
    const std::string where = board == 0 ? "every board" : "board " + std::to_string(board);
    if (removed == 0) {
      std::fprintf(out, "%s has no entry on %s: nothing removed\n", player.c_str(), where.c_str());
    } else {
      std::fprintf(out, "removed %d %s of %s (%s)\n", removed, removed == 1 ? "entry" : "entries",
                   player.c_str(), where.c_str());
    }
  } else if (name == "ban") {
    const int removed = store->Ban(player);
    std::fprintf(out, "banned %s: its submissions are refused from now on; removed %d %s\n",
                 player.c_str(), removed, removed == 1 ? "entry" : "entries");
  } else if (name == "list") {
    int board = 0, top = 10;
    // list requires --board, which RunAdmin already validated. The same holds for --top.
    ReadNumber(opt["--board"], 1, kBoards, &board);
    if (opt.count("--top")) ReadNumber(opt["--top"], 1, 1000000, &top);
    const std::vector<Entry> entries = store->List(board, top);
    std::fprintf(out, "%-6s  %-13s  %10s  %9s  %-19s  %-8s  %s\n", "rank", "name", "score", "kills",
                 "time (UTC)", "verified", "identity");
    for (const Entry& e : entries) {
      std::fprintf(out, "%-6lld  %-13s  %10lld  %9lld  %-19s  %-8s  %s\n",
                   static_cast<long long>(e.rank), EscapeText(e.name).c_str(),
                   static_cast<long long>(e.score), static_cast<long long>(e.kills),
                   Time(e.achieved).c_str(), e.verified ? "yes" : "no",
                   EscapeField(e.player).c_str());
    }
    if (entries.empty()) std::fprintf(out, "(board %d has no entries)\n", board);
  } else if (name == "replay") {
    int board = 0;
    ReadNumber(opt["--board"], 1, kBoards, &board);
    const std::optional<std::vector<uint8_t>> bytes = store->VerifiedReplay(player, board);
    // The StoreError ends in RunAdmin's catch, which gives exit status 1.
    if (!bytes) {
      throw StoreError(player + " has no verified replay on board " + std::to_string(board));
    }
    // The target must be new. WriteNewFile refuses an existing path and leaves nothing behind on
    // failure.
    WriteNewFile(opt["--out"], *bytes);
    std::fprintf(out, "wrote the replay of %s on board %d (%zu bytes) to %s\n", player.c_str(),
                 board, bytes->size(), opt["--out"].c_str());
  } else {
    // Of the five commands, only backup reaches this branch.
    const std::string& to = opt["--to"];
    // The same must-be-new rule as for replay is checked here, before the store is touched.
    if (std::filesystem::exists(to)) throw StoreError(to + " exists already: give a new file");
    store->Backup(to);
    std::fprintf(out, "backed up %s to %s\n", store->Describe().c_str(), to.c_str());
  }
  return 0;
}

}  // namespace

bool IsAdminCommand(std::string_view word) {
  for (const Command& c : kCommands) {
    if (word == c.name) return true;
  }
  return false;
}

int RunAdmin(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    // Command names are distinct, so at most one entry matches. An empty args matches none.
    if (!args.empty() && args[0] == c.name) command = &c;
  }
  if (!command) return Usage(err, "no such command");

  std::map<std::string, std::string> opt;
  // Arguments after the command are read as key/value pairs. For example, {"list", "--db", "s.db",
  // "--board", "2"} gives --db = s.db and --board = 2.
  for (size_t i = 1; i < args.size(); i += 2) {
    const std::string& key = args[i];
    const auto named = [&key](const std::vector<const char*>& list) {
      for (const char* o : list) {
        if (key == o) return true;
      }
      return false;
    };
    if (!named(command->required) && !named(command->optional)) {
      return Usage(err, std::string(command->name) + ": unknown option " + key);
    }
    // A key in last position has no value to pair with.
    if (i + 1 >= args.size()) return Usage(err, key + " needs a value");
    if (opt.count(key)) return Usage(err, key + " is given twice");
    opt[key] = args[i + 1];
  }
  for (const char* o : command->required) {
    // An option given with an empty value counts as missing.
    if (!opt.count(o) || opt[o].empty()) {
      return Usage(err, std::string(command->name) + " needs " + o);
    }
  }
  // number only receives the checks' results. Run parses each value again.
  int number = 0;
  if (opt.count("--player") && !IsIdentity(opt["--player"])) {
    return Usage(err, "--player takes a 17-digit identity, not " + EscapeText(opt["--player"]));
  }
  if (opt.count("--board") && !ReadNumber(opt["--board"], 1, kBoards, &number)) {
    return Usage(err, "--board takes 1.." + std::to_string(kBoards));
  }
  if (opt.count("--top") && !ReadNumber(opt["--top"], 1, 1000000, &number)) {
    return Usage(err, "--top takes 1..1000000");
  }
  // Only StoreError is caught and turned into exit status 1. Usage errors have already returned 2.
  try {
    return Run(*command, opt, out);
  } catch (const StoreError& e) {
    // The message goes through EscapeText before it is printed.
    std::fprintf(err, "slingward-scores %s: %s\n", command->name, EscapeText(e.what()).c_str());
    return 1;
  }
}

}  // namespace scores
