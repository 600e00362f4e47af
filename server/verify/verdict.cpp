// The verifier's line and the verdict on it; see verdict.h.
#include "server/verify/verdict.h"

#include <charconv>

namespace scores {

// Both kUnavailable and the kFailures count fall out of the switch to "unavailable", and so does
// any value outside the enum.
const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::kVerified:
      return "verified";
    case Failure::kRejected:
      return "rejected";
    case Failure::kMismatch:
      return "mismatch";
    case Failure::kGarbage:
      return "garbage";
    case Failure::kCrashed:
      return "crashed";
    case Failure::kCpuLimit:
      return "cpu_limit";
    case Failure::kTimedOut:
      return "timeout";
    case Failure::kUnavailable:
    case Failure::kFailures:
      break;
  }
  return "unavailable";
}

namespace {

// A strict reader of one flat JSON object of strings, integers and booleans.
class Reader {
 public:
  // The reader keeps a view of the text and a cursor that only moves forward. Each method skips
  // spaces and tabs first, then either consumes its token or reports failure; a failed call may
  // still have moved past blanks.
  explicit Reader(std::string_view text) : text_(text) {}

  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Space();
    return at_ == text_.size();
  }
  // A string must open with a quote and close with one. A raw control character below 0x20, an
  // unknown escape, a backslash at the end, or a missing closing quote gives nullopt.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = 0;
          if (at_ + 4 > text_.size()) return std::nullopt;
          const auto [p, ec] =
              std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          if (ec != std::errc() || p != text_.data() + at_ + 4) return std::nullopt;
          at_ += 4;
          // Kept only as ASCII: the fields compared are digits, and a reason is only logged.
          out += code < 0x80 ? static_cast<char>(code) : '?';
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }
  // from_chars takes a leading '-' but no '+' and no blank, which is why Space runs first. A value
  // beyond int64 range gives an error and so nullopt.
  std::optional<int64_t> Integer() {
    Space();
    int64_t value = 0;
    const auto [p, ec] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
    if (ec != std::errc()) return std::nullopt;
    at_ = static_cast<size_t>(p - text_.data());
    // A fraction or an exponent is no count.
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
      return std::nullopt;
    }
    return value;
  }
  // Only the lowercase words match. Any letters after them are left for the next Take, where they
  // fail.
  std::optional<bool> Boolean() {
    Space();
    for (const auto& [word, value] : {std::pair{"true", true}, std::pair{"false", false}}) {
      const std::string_view w(word);
      if (text_.substr(at_, w.size()) == w) {
        at_ += w.size();
        return value;
      }
    }
    return std::nullopt;
  }

 private:
  // Only space and tab count as blanks. A carriage return inside the line is not skipped, so it
  // makes the parse fail.
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<VerifierLine> ReadVerifierLine(std::string_view text) {
  // One trailing "\n" and then one "\r" are stripped, so "…}\r\n" passes. With "…}\n\n", one
  // newline is left, and the next check refuses it.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.find('\n') != std::string_view::npos) return std::nullopt;  // one line only
  Reader r(text);
  VerifierLine line;
  // Each key has its own bit, and seen gathers them. seen must equal kAll, all eight bits set, so
  // a missing key fails the line.
  enum : unsigned {
    kFile = 1,
    kOk = 2,
    kBoard = 4,
    kScore = 8,
    kKills = 16,
    kIdentity = 32,
    kUpdates = 64,
    kReason = 128,
    kAll = 255
  };
  unsigned seen = 0;
  if (!r.Take('{')) return std::nullopt;
  // The do loop reads a key before it looks for '}'. Because of that, the empty object "{}" fails.
  do {
    const std::optional<std::string> key = r.String();
    if (!key || !r.Take(':')) return std::nullopt;
    // An unknown key leaves bit at 0 and good false, and the check below refuses it. A repeated
    // key fails too: a second "score" finds bit 8 already in seen.
    unsigned bit = 0;
    bool good = false;
    const auto integer = [&](unsigned b, int64_t* out) {
      bit = b;
      const auto v = r.Integer();
      if (v) *out = *v;
      good = v.has_value();
    };
    const auto string = [&](unsigned b, std::string* out) {
      bit = b;
      auto v = r.String();
      if (v) *out = std::move(*v);
      good = v.has_value();
    };
    // The "file" value is checked as a string and counted as present, then dropped. VerifierLine
    // has no field for it.
    std::string file;
    if (*key == "file") {
      string(kFile, &file);
    } else if (*key == "ok") {
      bit = kOk;
      const auto v = r.Boolean();
      if (v) line.ok = *v;
      good = v.has_value();
    } else if (*key == "board") {
      integer(kBoard, &line.board);
    } else if (*key == "score") {
      integer(kScore, &line.score);
    } else if (*key == "kills") {
      integer(kKills, &line.kills);
    } else if (*key == "updates") {
      integer(kUpdates, &line.updates);
    } else if (*key == "identity") {
      string(kIdentity, &line.identity);
    } else if (*key == "reason") {
      string(kReason, &line.reason);
    }
    if (!good || (seen & bit)) return std::nullopt;  // an unknown key, a bad value, a repeat
    seen |= bit;
  } while (r.Take(','));
  // Any text after the closing brace, other than blanks, makes AtEnd false.
  if (!r.Take('}') || !r.AtEnd() || seen != kAll) return std::nullopt;
  return line;
}

Verdict Judge(const ChildOutcome& run, const Claim& claim) {
  // The way the run ended is judged first. Only a normal exit goes on to have its output read.
  switch (run.ending) {
    case ChildOutcome::kNotStarted:
      return {Failure::kUnavailable, run.error};
    case ChildOutcome::kTimedOut:
      return {Failure::kTimedOut, "killed at the deadline"};
    case ChildOutcome::kCpuLimit:
      return {Failure::kCpuLimit, "killed at its CPU limit"};
    case ChildOutcome::kSignalled:
      return {Failure::kCrashed, "ended by signal " + std::to_string(run.status)};
    case ChildOutcome::kExited:
      break;
  }
  // Cut-off output is refused before parsing, whatever its first bytes hold.
  if (run.truncated) return {Failure::kGarbage, "more output than a line"};
  const std::optional<VerifierLine> line = ReadVerifierLine(run.out);
  if (!line)
    return {Failure::kGarbage, "no verifier line (exit status " + std::to_string(run.status) + ")"};
  // Its exit status says the same as its line: 0 verified, 1 not.
  if (run.status != (line->ok ? 0 : 1)) {
    return {Failure::kGarbage, "exit status " + std::to_string(run.status) + " with ok " +
                                   (line->ok ? "true" : "false")};
  }
  // A rejection is returned before the claims are compared, so a failed run's fields are never
  // matched.
  if (!line->ok) return {Failure::kRejected, line->reason.empty() ? "not verified" : line->reason};
  // Only identity, board, score and kills are compared. The updates count and the reason play no
  // part.
  if (line->identity != claim.identity || line->board != claim.board ||
      line->score != claim.score || line->kills != claim.kills) {
    return {Failure::kMismatch, "verified to identity " + line->identity + ", board " +
                                    std::to_string(line->board) + ", score " +
                                    std::to_string(line->score) + ", kills " +
                                    std::to_string(line->kills)};
  }
  return {Failure::kVerified, {}};
}

}  // namespace scores
