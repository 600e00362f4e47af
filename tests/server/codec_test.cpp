// The service's reading of the game's requests: the escape codes, the scrambler against a case
// worked by hand, the strict reading of payloads (what is taken and every way one is refused)
// and the text of the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/codec.h"
#include "tests/server/scores_client.h"

namespace {

using scores::BoardScore;
using scores::Scrambler;
using scores::Submission;

// The limit is inclusive: the cases below read an identity made on 20261214 and refuse one made on
// 20261215.
constexpr int kLatest = 20261214;  // identities may be made up to this date

// The good submission most cases start from. Board 1 has 1234 points over 20 kills, about 62 a
// kill. Board 3 has 700 over 10, exactly the 70-a-kill limit. The empty board 2 has no points and
// no kills, so it is not refused as points without kills.
Submission Alice() {
  Submission s;
  s.identity = "20260304070809042";
  s.name = "Alice";
  s.version = 1;
  s.boards = {BoardScore{1234, 20}, BoardScore{0, 0}, BoardScore{700, 10}};
  return s;
}

// The target the game sends for a payload (before scrambling).
std::string Target(const std::string& payload, const std::string& path = "//Scores.php") {
  // Uses the same keyword and game number as Read's scrambler, so the service can undo it.
  // Escaping then replaces each special character the scrambled text holds with its *!X!* code.
  const Scrambler game(scores::kGameKeyword, scores::kGameNumber);
  return path + "?Game=0522&Score=" + scores::EscapeForUrl(game.Scramble(payload));
}

// The expected game number comes from the same constant Target scrambles with, so every refusal
// below comes from the target itself.
scores::Request Read(const std::string& target) {
  const Scrambler service(scores::kGameKeyword, scores::kGameNumber);
  return scores::ReadRequest(target, service, scores::kGameNumber, kLatest);
}

// The specials map in order onto codes A to U, skipping N and O. Those two letters are then shown
// to be left alone.
TEST(ScoresEscapes, EveryCodeGoesBothWaysAndNothingElseChanges) {
  const std::string specials = "&\\'`\"/>#^{}<|%?+$, ";
  const std::string codes = "ABCDEFGHIJKLMPQRSTU";
  for (size_t i = 0; i < specials.size(); ++i) {
    SCOPED_TRACE(specials.substr(i, 1));
    const std::string code = std::string("*!") + codes[i] + "!*";
    EXPECT_EQ(scores::EscapeForUrl(specials.substr(i, 1)), code);
    EXPECT_EQ(scores::UndoEscapes(code), specials.substr(i, 1));
  }
  std::string every;
  // Characters 32 to 123 are every character the scrambler carries.
  for (int c = 32; c <= 123; ++c) every += static_cast<char>(c);
  EXPECT_EQ(scores::UndoEscapes(scores::EscapeForUrl(every)), every);
  // What is not a whole code of the table stays as it is.
  for (const char* kept : {"*!N!*", "*!O!*", "*!A!", "!A!*", "*!a!*", "**!!", "*!"}) {
    EXPECT_EQ(scores::UndoEscapes(kept), kept);
  }
  // The "*!" at the first star starts no whole code. The code is found from the second star,
  // giving "x*!" then a space then "y".
  EXPECT_EQ(scores::UndoEscapes("x*!*!U!*y"), "x*! y");
}

TEST(ScoresScrambler, MatchesACaseWorkedByHand) {
  // Keyword "AB", game 1: table[0] = (0 + 65 + 1) % 92 = 66, table[1] = (1 + 66 + 1) % 92 = 68,
  // table[2] = (2 + 65 + 1) % 92 = 68. Running value 66, 42, 18:
  //   'a' (97): (66 + 97 - 32) % 92 + 32 = 71 'G'
  //   '!' (33): (42 + 33 - 32) % 92 + 32 = 75 'K'
  //   '~' (126, not carried): 18 + 32 = 50 '2', which reads back as ' '.
  const Scrambler s("AB", 1);
  EXPECT_EQ(s.Scramble("a!~"), "GK2");
  EXPECT_EQ(s.Unscramble("GK2"), "a! ");
}

TEST(ScoresScrambler, EveryCarriedCharacterComesBackAtEveryPosition) {
  const Scrambler s(scores::kGameKeyword, scores::kGameNumber);
  std::string text;
  for (int round = 0; round < 3; ++round) {  // past the 64-slot table
    for (int c = 32; c <= 123; ++c) text += static_cast<char>(c);
  }
  const std::string scrambled = s.Scramble(text);
  // Scrambled text stays within 32 to 123, the range the escape table and the reader expect.
  for (const char c : scrambled) ASSERT_TRUE(c >= 32 && c <= 123);
  EXPECT_EQ(s.Unscramble(scrambled), text);
  EXPECT_EQ(s.Unscramble(std::string("ab\x7f")), std::nullopt);  // no scrambling makes 127
}

TEST(ScoresRequest, AGoodSubmissionIsReadWhole) {
  for (const char* path : {"/Scores.php", "//Scores.php"}) {
    SCOPED_TRACE(path);
    const scores::Request r =
        Read(Target(scores::BuildPayload(Alice(), 522, "Alice        "), path));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(r.submission);
    EXPECT_EQ(r.submission->identity, "20260304070809042");
    EXPECT_EQ(r.submission->name, "Alice");  // the padding is not part of the name
    EXPECT_EQ(r.submission->version, 1);
    EXPECT_EQ(r.submission->boards[0].score, 1234);
    EXPECT_EQ(r.submission->boards[0].kills, 20);
    EXPECT_EQ(r.submission->boards[1].score, 0);
    EXPECT_EQ(r.submission->boards[2].score, 700);
  }
  // A name may hold the field separator and every character the scrambler carries.
  const scores::Request odd = Read(Target(scores::BuildPayload(Alice(), 522, "{a=b&c*!U!* {")));
  ASSERT_TRUE(odd.ok()) << odd.error;
  EXPECT_EQ(odd.submission->name, "{a=b&c*!U!* {");
  // Without a score, the tables are asked for and nothing is stored.
  const scores::Request tables = Read("/Scores.php?Game=0522");
  EXPECT_TRUE(tables.ok());
  EXPECT_FALSE(tables.submission);
}

TEST(ScoresRequest, BadRequestsAreRefusedWithAReason) {
  // with() replaces only the first occurrence. "{0001{" is therefore the version, and the first
  // "{0000{" is the mode, as the tail's order shows.
  const std::string good = scores::BuildPayload(Alice(), 522, "Alice        ");
  // The good payload with one piece replaced.
  const auto with = [&good](const std::string& from, const std::string& to) {
    std::string p = good;
    p.replace(p.find(from), from.size(), to);
    return p;
  };
  // Every field after the name: game, version, mode, three boards of score and kills, and the
  // closing KOVA. It lets a case rebuild the start of a payload with a wrong identity or name.
  const std::string tail = "{0522{0001{0000{1234{20{0{0{700{10{KOVA{";
  const struct {
    const char* what;
    std::string target;
    const char* reason;
  } cases[] = {
      {"another path", "/scores.php?Game=0522", "unknown path"},
      {"no query", "/Scores.php", "no query"},
      {"no Game", "/Scores.php?Score=x", "wrong game"},
      {"another game", "/Scores.php?Game=0523", "wrong game"},
      {"game not in four digits", "/Scores.php?Game=522", "wrong game"},
      {"a key twice", "/Scores.php?Game=0522&Game=0522", "repeated query key"},
      {"an unknown key", "/Scores.php?Game=0522&x=1", "unknown query key"},
      {"a pair without =", "/Scores.php?Game=0522&Score", "malformed query"},
      {"a query over 4 KiB", "/Scores.php?Game=0522&Score=" + std::string(4096, 'a'),
       "query too long"},
      {"a character no scrambling makes", "/Scores.php?Game=0522&Score=ab~", "malformed payload"},
      {"an empty payload", "/Scores.php?Game=0522&Score=", "malformed payload"},
      {"a short identity", Target("2026030407080904{Alice        " + tail), "malformed payload"},
      {"letters in the identity", Target(with("20260304", "2026O304")), "identity is not"},
      {"month 13", Target(with("20260304", "20261304")), "no plausible date"},
      {"31 April", Target(with("20260304", "20260431")), "no plausible date"},
      {"29 February of a common year", Target(with("20260304", "20250229")), "no plausible date"},
      {"the 1990s", Target(with("20260304", "19990304")), "no plausible date"},
      {"after tomorrow", Target(with("20260304", "20261215")), "no plausible date"},
      {"a 12-character name", Target("20260304070809042{Alice       " + tail), "malformed payload"},
      {"the payload's game differs", Target(with("{0522{", "{0523{")), "wrong game"},
      {"version 0", Target(with("{0001{", "{0000{")), "bad version"},
      {"a five-digit version", Target(with("{0001{", "{00001{")), "bad version"},
      {"another mode", Target(with("{0000{", "{0001{")), "bad mode"},
      {"a board missing", Target(with("{700{10{", "{")), "wrong number of fields"},
      {"a board too many", Target(with("{KOVA{", "{5{0{KOVA{")), "wrong number of fields"},
      {"no closing KOVA", Target(with("{KOVA{", "{kova{")), "no closing KOVA"},
      {"text after the last field", Target(good + "x"), "no closing KOVA"},
      {"a negative score", Target(with("{1234{", "{-1234{")), "bad score field"},
      {"a leading zero", Target(with("{1234{", "{01234{")), "bad score field"},
      {"a score past int", Target(with("{1234{", "{9999999999{")), "bad score field"},
      {"kills that are not a number", Target(with("{20{", "{2O{")), "bad score field"},
      {"under 10 points a kill", Target(with("{1234{20{", "{199{20{")), "impossible score"},
      {"over 70 points a kill", Target(with("{1234{20{", "{1401{20{")), "impossible score"},
      {"points without kills", Target(with("{1234{20{", "{50{0{")), "impossible score"},
  };
  // Every refusal carries no submission, and its error holds the case's reason. A board too many
  // adds 5 points with 0 kills, yet is refused for its field count, so the count is checked before
  // the scores.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const scores::Request r = Read(c.target);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.submission);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
  // The limits themselves are allowed.
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"{1234{20{", "{200{20{"},
                                                        {"{1234{20{", "{1400{20{"},
                                                        {"20260304", "20261214"},
                                                        {"20260304", "20240229"},
                                                        {"20260304", "20000101"}}) {
    SCOPED_TRACE(to);
    EXPECT_TRUE(Read(Target(with(from, to))).ok());
  }
}

// Board 1 gets five places scoring 900 down to 896, board 2 nobody, and board 3 one player whose
// name holds the separator.
TEST(ScoresAnswer, ThreeBoardsOfTwentyTwoFieldsWithEmptyPlacesFilled) {
  std::vector<scores::BoardTable> tables(3);
  for (int b = 0; b < 3; ++b) tables[static_cast<size_t>(b)].board = b + 1;
  tables[0].players = 7;
  for (int k = 0; k < 5; ++k) tables[0].top.push_back({"P" + std::to_string(k), 900 - k, 20});
  tables[2].players = 1;
  tables[2].top.push_back({"{a{", 70, 1});
  const std::vector<std::string> f = AnswerFields(scores::FormatTables(tables));
  // One "OnlineScores" field, then 22 fields per board. Those are 5 places of 4 fields, then the
  // board's number and its players. A final empty field follows the last separator.
  ASSERT_EQ(f.size(), 1u + 66 + 1);
  EXPECT_EQ(f[0], "OnlineScores");
  EXPECT_EQ(f.back(), "");
  // Board 1, place 3 (fields 1 + 4k: place, name, score, kills), then board and players.
  EXPECT_EQ(std::vector<std::string>(f.begin() + 9, f.begin() + 13),
            (std::vector<std::string>{"3", "P2", "898", "20"}));
  // Board 1's number sits at 1 + 20 and its players at 22.
  EXPECT_EQ(f[21], "1");
  EXPECT_EQ(f[22], "7");
  // Board 2 has nobody: every place an empty name with score 0.
  for (int k = 0; k < 5; ++k) {
    // Board 2 starts at field 23. Its number is at 43 and its players at 44.
    EXPECT_EQ(f[23 + 4 * k], std::to_string(k + 1));
    EXPECT_EQ(f[24 + 4 * k], "");
    EXPECT_EQ(f[25 + 4 * k], "0");
  }
  EXPECT_EQ(f[44], "0");
  // A name's own separator cannot split its field.
  EXPECT_EQ(f[46], "(a(");
  EXPECT_EQ(f[47], "70");
  EXPECT_EQ(f[66], "1");
}

}  // namespace
