// The score exchange's text handling on the service's side; see codec.h.
#include "server/codec.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace scores {
namespace {

// The range kFirst..kLast holds 123 - 32 + 1 = 92 characters, so any value taken modulo kRange and
// then raised by kFirst lands back inside it.
constexpr int kRange = 92;  // scrambled characters run 32..123
constexpr int kFirst = 32;
constexpr int kLast = 123;

// The escape codes, in the game's order. No code holds a character that is replaced.
struct Code {
  char c;
  char code;
};
// Both directions search this table in order, by character when escaping and by code letter when
// undoing, so each character and each letter must appear once for the two to stay inverse.
constexpr Code kCodes[] = {{'&', 'A'}, {'\\', 'B'}, {'\'', 'C'}, {'`', 'D'}, {'"', 'E'},
                           {'/', 'F'}, {'>', 'G'},  {'#', 'H'},  {'^', 'I'}, {'{', 'J'},
                           {'}', 'K'}, {'<', 'L'},  {'|', 'M'},  {'%', 'P'}, {'?', 'Q'},
                           {'+', 'R'}, {'$', 'S'},  {',', 'T'},  {' ', 'U'}};

// An empty text is not digits, so an empty field never reads as a number.
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal of at most nine digits (so it fits an int), or nullopt.
std::optional<int> Digits(std::string_view s) {
  // Nine digits reach at most 999999999, which fits an int; from_chars cannot fail on such input,
  // so its result is not checked.
  if (!IsDigits(s) || s.size() > 9) return std::nullopt;
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// A number as the game writes one in plain decimal: no sign, no leading zero.
std::optional<int> Decimal(std::string_view s) {
  // "0" alone is accepted, while "05" is refused as the game never writes it.
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  return Digits(s);
}

// The last four characters of "0000" and the number, as the game writes its small numbers.
std::string FourDigits(int n) {
  // 522 gives "0000522" and then "0522"; a number of five or more digits keeps only its last four,
  // so 12345 gives "2345".
  const std::string digits = "0000" + std::to_string(n);
  return digits.substr(digits.size() - 4);
}

// A calendar date given as yyyymmdd, from 2000-01-01 to `latest` (also yyyymmdd).
bool PlausibleDate(int yyyymmdd, int latest) {
  // 20240229 splits into year 2024, month 2, day 29, and passes because 2024 is a leap year.
  const int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
  if (year < 2000 || month < 1 || month > 12 || day < 1) return false;
  // February is listed with 29 days; the next line refuses the 29th outside leap years.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  return yyyymmdd <= latest;  // yyyymmdd numbers sort as the dates do
}

// Empty parts are kept: "a{{b" gives "a", "", "b", and a trailing separator gives an empty last
// part, which ReadPayload checks after "KOVA".
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// A refusal has its error set and no submission, so ok() is false.
Request Refuse(std::string reason) {
  Request r;
  r.error = std::move(reason);
  return r;
}

// Reads an unscrambled payload:
//   identity{name{game{version{mode{score1{kills1{score2{kills2{score3{kills3{KOVA{
// The identity and the name have fixed lengths and are read by position, so that a name
// holding "{" is still read whole.
Request ReadPayload(std::string_view p, int game, int latest_date) {
  // With 17 and 13 this gives name_at 18 and rest_at 32, so p[17] and p[31] must both be "{".
  const size_t name_at = kIdentityLength + 1, rest_at = name_at + kNameLength + 1;
  if (p.size() < rest_at || p[kIdentityLength] != '{' || p[rest_at - 1] != '{') {
    return Refuse("malformed payload");
  }
  Submission s;
  s.identity = std::string(p.substr(0, kIdentityLength));
  if (!IsIdentity(s.identity)) return Refuse("identity is not 17 digits");
  // Digits cannot return nullopt here: the identity passed IsIdentity, and eight digits are within
  // the nine-digit limit.
  if (!PlausibleDate(*Digits(std::string_view(s.identity).substr(0, 8)), latest_date)) {
    return Refuse("identity has no plausible date");
  }
  s.name = std::string(p.substr(name_at, kNameLength));
  // A name of spaces only gives npos, and npos + 1 wraps to 0, so the whole name is erased and it
  // becomes empty.
  s.name.erase(s.name.find_last_not_of(' ') + 1);

  // game, version, mode, a score and kills per board, "KOVA" and the empty field after it.
  const std::vector<std::string_view> f = Split(p.substr(rest_at), '{');
  // 3 + 2 * 3 + 2 makes 11 fields: game, version, mode, six numbers, "KOVA" and the empty one
  // after it.
  constexpr size_t kScoresAt = 3, kFields = kScoresAt + 2 * kBoards + 2;
  if (f.size() != kFields) return Refuse("wrong number of fields");
  if (f[kFields - 2] != "KOVA" || !f[kFields - 1].empty()) return Refuse("no closing KOVA");
  if (f[0] != FourDigits(game)) return Refuse("wrong game");
  // The version must be exactly four digits, and "0000" is refused by the check below.
  const std::optional<int> version = f[1].size() == 4 ? Digits(f[1]) : std::nullopt;
  if (!version || *version < 1) return Refuse("bad version");
  s.version = *version;
  if (f[2] != "0000") return Refuse("bad mode");
  for (int b = 0; b < kBoards; ++b) {
    const std::optional<int> score = Decimal(f[kScoresAt + 2 * b]);
    const std::optional<int> kills = Decimal(f[kScoresAt + 2 * b + 1]);
    if (!score || !kills) return Refuse("bad score field");
    // 64-bit products: kills may be up to 999999999.
    if (int64_t{kMinPointsPerKill} * *kills > *score ||
        *score > int64_t{kMaxPointsPerKill} * *kills) {
      return Refuse("impossible score");
    }
    // Board numbers in the answer run 1..3, while this array is indexed 0..2. For example, 3 kills
    // allow a score from 30 to 210, and 0 kills allow only a score of 0.
    s.boards[static_cast<size_t>(b)] = {*score, *kills};
  }
  Request r;
  r.submission = std::move(s);
  return r;
}

}  // namespace

bool IsIdentity(std::string_view text) {
  return text.size() == static_cast<size_t>(kIdentityLength) && IsDigits(text);
}

Scrambler::Scrambler(std::string_view keyword, int game) {
  if (keyword.empty() || game <= 0) return;  // an all-zero table, as a game that set neither
  for (int i = 0; i < static_cast<int>(table_.size()); ++i) {
    // The cast keeps bytes above 127 from going negative; the keyword repeats when it is shorter
    // than the table.
    const int64_t c = static_cast<unsigned char>(keyword[static_cast<size_t>(i) % keyword.size()]);
    table_[static_cast<size_t>(i)] = static_cast<int>((i + c + game) % kRange);
  }
}

std::string Scrambler::Scramble(std::string_view text) const {
  std::string out(text.size(), ' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The running value depends only on the position and the table, never on the text, so
    // Unscramble rebuilds the same sequence.
    a = (a + table_[i % table_.size()]) % kRange;
    const int c = static_cast<unsigned char>(text[i]);
    // With a = 5, "A" (65) gives 5 + 33 = 38, which is written as 70, "F"; a character outside the
    // range is lost and only a is written.
    const int shifted = c >= kFirst && c <= kLast ? a + c - kFirst : a;
    out[i] = static_cast<char>(shifted % kRange + kFirst);
  }
  return out;
}

std::optional<std::string> Scrambler::Unscramble(std::string_view text) const {
  std::string out(text.size(), ' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    a = (a + table_[i % table_.size()]) % kRange;
    const int c = static_cast<unsigned char>(text[i]);
    if (c < kFirst || c > kLast) return std::nullopt;
    // Undoing the example: (70 - 32 - 5 + 92) % 92 = 33, which gives 65, "A"; adding kRange keeps
    // the left side from going negative.
    out[i] = static_cast<char>((c - kFirst - a + kRange) % kRange + kFirst);
  }
  return out;
}

std::string EscapeForUrl(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto* code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                    [c](const Code& entry) { return entry.c == c; });
    if (code == std::end(kCodes)) {
      out += c;
    } else {
      // "&" travels as "*!A!*".
      out += "*!";
      out += code->code;
      out += "!*";
    }
  }
  return out;
}

std::string UndoEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "*!X!*" whose X is not a code is copied character by character.
    if (i + 5 <= text.size() && text.substr(i, 2) == "*!" && text.substr(i + 3, 2) == "!*") {
      const char x = text[i + 2];
      const auto* code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                      [x](const Code& entry) { return entry.code == x; });
      if (code != std::end(kCodes)) {
        out += code->c;
        // The four skipped here, together with the loop's own step, pass over all five characters
        // of the code.
        i += 4;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Request ReadRequest(std::string_view target, const Scrambler& scrambler, int game,
                    int latest_date) {
  const size_t q = target.find('?');
  const std::string_view path = target.substr(0, q);
  if (path != "/Scores.php" && path != "//Scores.php") return Refuse("unknown path");
  if (q == std::string_view::npos) return Refuse("no query");
  // The query is not percent-decoded; only the game's own escapes are undone, further down.
  const std::string_view query = target.substr(q + 1);
  if (query.size() > kMaxQueryBytes) return Refuse("query too long");

  std::optional<std::string_view> game_param, score_param;
  // An empty query splits into one empty pair, which has no "=" and is refused as malformed.
  for (const std::string_view pair : Split(query, '&')) {
    // The value is everything after the first "=": a scrambled payload may hold "=" itself.
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return Refuse("malformed query");
    const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
    std::optional<std::string_view>* slot = key == "Game"    ? &game_param
                                            : key == "Score" ? &score_param
                                                             : nullptr;
    if (slot == nullptr) return Refuse("unknown query key");
    if (*slot) return Refuse("repeated query key");
    *slot = value;
  }
  if (!game_param || *game_param != FourDigits(game)) return Refuse("wrong game");
  // No error and no submission: the request is good and asks only for the tables.
  if (!score_param) return Request{};  // the tables only

  // The escapes are undone first, reversing the order in which the game applies them.
  const std::optional<std::string> payload = scrambler.Unscramble(UndoEscapes(*score_param));
  if (!payload) return Refuse("malformed payload");
  return ReadPayload(*payload, game, latest_date);
}

int LatestIdentityDate() {
  const time_t tomorrow = time(nullptr) + 24 * 60 * 60;
  tm utc{};
  gmtime_r(&tomorrow, &utc);
  // tm_year counts from 1900 and tm_mon from 0, so the 5th of March 2030 gives 20300305.
  return (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
}

std::string BuildPayload(const Submission& s, int game, std::string_view padded_name) {
  // padded_name must be exactly kNameLength long, or ReadPayload, which reads by position, refuses
  // the payload.
  std::string p = s.identity + "{" + std::string(padded_name) + "{" + FourDigits(game) + "{" +
                  FourDigits(s.version) + "{0000{";
  for (const BoardScore& b : s.boards) {
    p += std::to_string(b.score) + "{" + std::to_string(b.kills) + "{";
  }
  return p + "KOVA{";
}

std::string FormatTables(const std::vector<BoardTable>& tables) {
  std::string out = "OnlineScores{";
  // A board missing from `tables` is written with five empty places and 0 players.
  for (int b = 1; b <= kBoards; ++b) {
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [b](const BoardTable& t) { return t.board == b; });
    for (int k = 0; k < kPlaces; ++k) {
      // Places beyond kPlaces in top are not written.
      const bool held = table != tables.end() && k < static_cast<int>(table->top.size());
      const Place place = held ? table->top[static_cast<size_t>(k)] : Place{};
      std::string name = place.name;
      std::replace(name.begin(), name.end(), '{', '(');
      out += std::to_string(k + 1) + "{" + name + "{" + std::to_string(place.score) + "{" +
             std::to_string(place.kills) + "{";
    }
    // Board 2 with 40 players ends its part with "2{40{".
    out +=
        std::to_string(b) + "{" + std::to_string(table != tables.end() ? table->players : 0) + "{";
  }
  return out;
}

}  // namespace scores
