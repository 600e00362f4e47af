// The score exchange as the service sees it: the game's keyed scrambler in both directions, the
// escape codes the game wraps a payload in for its URL, the strict reading of a request's query
// and the text of the answer the game reads back into its online boards.
// Plain C++: nothing of the game's runtime is used here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// The game this service keeps scores for: its number and the keyword of its scrambler.
inline constexpr int kGameNumber = 522;
inline constexpr std::string_view kGameKeyword =
    "Krdqwndc Mcnrtlg Vrip Tmxwxnwp cu pQmdj wCa hHocrvc yMv imR zno rq.";

inline constexpr int kBoards = 3;           // difficulty boards, numbered 1..3
inline constexpr int kPlaces = 5;           // places each answer lists per board
inline constexpr int kIdentityLength = 17;  // yyyymmdd, then hhmmss and a 3-digit random part
inline constexpr int kNameLength = 13;      // names are padded with spaces to this length
inline constexpr size_t kMaxQueryBytes = 4096;
inline constexpr int kMinPointsPerKill = 10;  // the cheapest creature
inline constexpr int kMaxPointsPerKill = 70;  // the dearest, with every bonus

// Whether `text` is an identity: kIdentityLength decimal digits.
bool IsIdentity(std::string_view text);

// The keyed character scrambler. Scrambled text uses only characters 32..123, and every
// character of that range scrambles to exactly one other at a given position and history, so
// Unscramble(Scramble(t)) == t for any text of such characters. Any other character is not
// carried: it scrambles to the running value alone.
class Scrambler {
 public:
  Scrambler(std::string_view keyword, int game);
  std::string Scramble(std::string_view text) const;
  // nullopt when the text holds a character that no scrambling produces.
  std::optional<std::string> Unscramble(std::string_view text) const;

 private:
  std::array<int, 64> table_{};
};

// The game's escape codes: each of 19 characters travels as "*!X!*". EscapeForUrl is what the
// game does; UndoEscapes reverses it, reading every "*!X!*" whose X is a code as its character.
std::string EscapeForUrl(std::string_view text);
std::string UndoEscapes(std::string_view text);

// One board's entry in a submission: the best score and the kills of that game.
struct BoardScore {
  int score = 0;
  int kills = 0;
};

// What a valid payload says.
struct Submission {
  std::string identity;  // 17 digits
  std::string name;      // as the player entered it, trailing padding removed
  int version = 0;
  std::array<BoardScore, kBoards> boards{};
};

// A request read: either nothing to store (a request for the tables), a submission, or the
// reason it is refused.
struct Request {
  std::optional<Submission> submission;
  std::string error;  // empty when the request is good
  bool ok() const { return error.empty(); }
};

// Reads the raw request target ("/Scores.php?Game=0522&Score=...", as sent, undecoded).
// An identity must have been created on a calendar date from 2000-01-01 to `latest_date`
// (yyyymmdd; the service gives tomorrow's date, as a player's clock may be a time zone ahead).
Request ReadRequest(std::string_view target, const Scrambler& scrambler, int game, int latest_date);

// Tomorrow's date in UTC as yyyymmdd, for ReadRequest.
int LatestIdentityDate();

// The payload of a submission as the game builds it before scrambling (for tests and tools).
std::string BuildPayload(const Submission& s, int game, std::string_view padded_name);

// One board as the service ranks it.
struct Place {
  std::string name;
  int64_t score = 0;
  int64_t kills = 0;
};
struct BoardTable {
  int board = 0;           // 1..kBoards
  int64_t players = 0;     // players with a score on this board
  std::vector<Place> top;  // best first, at most kPlaces
};

// "OnlineScores{" then, for boards 1..3, five places of place{name{score{kills{ and the board
// and its number of players, each field followed by "{". Places nobody holds have an empty
// name and score 0; a name's own "{" would split its field and travels as "(".
std::string FormatTables(const std::vector<BoardTable>& tables);

}  // namespace scores
