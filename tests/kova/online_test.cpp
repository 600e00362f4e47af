// The score exchange's settings: the score service's address from the build and the
// environment, and the scrambler table keyed by the keyword and the game number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kova/globals.h"
#include "kova/online.h"

namespace {

// The host is the text before the colon, and the port falls back to the given default, 80 here,
// when it is missing, empty, zero, negative, above 65535 or not all digits.
TEST(ScoreHost, HostAndPortFromText) {
  const struct {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"localhost:8522", "localhost", 8522},
      {"scores.example", "scores.example", 80},
      {"127.0.0.1:1", "127.0.0.1", 1},
      {"host:65535", "host", 65535},
      {"host:0", "host", 80},
      {"host:65536", "host", 80},
      {"host:12ab", "host", 80},
      {"host:", "host", 80},
      {"host:-5", "host", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const KovaScoreHost parsed = KovaParseScoreHost(c.text, 80);
    EXPECT_EQ(parsed.host, c.host);
    EXPECT_EQ(parsed.port, c.port);
  }
}

TEST(ScoreHost, EnvironmentOverridesTheBuildSetting) {
  const struct {
    const char* env;  // null: unset
    const char* host;
    int port;
  } cases[] = {
      {nullptr, "localhost", 8522},          {"", "localhost", 8522},
      {":9000", "localhost", 8522},  // no host: the setting stands
      {"127.0.0.1:9001", "127.0.0.1", 9001}, {"scores.example", "scores.example", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env) {
      // The last argument 1 makes this replace the value the previous case left.
      setenv("SLINGWARD_SCORE_HOST", c.env, 1);
    } else {
      unsetenv("SLINGWARD_SCORE_HOST");
    }
    // An unset or empty variable, or one with no host, leaves the build's localhost:8522;
    // otherwise its text is parsed with 80 as the default port.
    const KovaScoreHost service = KovaScoreService();
    EXPECT_EQ(service.host, c.host);
    EXPECT_EQ(service.port, c.port);
  }
  // Unset again so that later tests read the build's setting.
  unsetenv("SLINGWARD_SCORE_HOST");
}

TEST(Scrambler, KeyedByKeywordAndGameNumber) {
  kx_kova_Init();
  // A negative game number is stored by its magnitude.
  kx_kova_SetGameNumber(-522);
  EXPECT_EQ(kx_kova_KOVA_GameNum, 522);
  kx_kova_SetKeyword(String("AB"));
  for (int i = 0; i < 64; ++i) {
    // Entry i is i plus the keyword's character at i modulo its length plus the game number,
    // modulo 92: entry 3 is (3 + 66 + 522) % 92 = 39.
    EXPECT_EQ(kx_kova_KOVA_Scramble[i], (i + (i % 2 ? 'B' : 'A') + 522) % 92) << i;
  }
  // An empty keyword or no game number leaves the table as it was.
  kx_kova_SetKeyword(String());
  EXPECT_EQ(kx_kova_KOVA_Scramble[3], (3 + 'B' + 522) % 92);
  kx_kova_SetKeyword(String("Z"));
  kx_kova_SetGameNumber(0);
  // With the game number now 0 this keyword is ignored, so entry 3 still carries 'Z'.
  kx_kova_SetKeyword(String("Q"));
  EXPECT_EQ(kx_kova_KOVA_Scramble[3], (3 + 'Z' + 522) % 92);
}

TEST(Scrambler, KeepsTheLengthStaysIn32To123AndLosesWhatItCannotCarry) {
  kx_kova_Init();
  kx_kova_SetGameNumber(522);
  kx_kova_SetKeyword(String("Krdqwndc Mcnrtlg Vrip Tmxwxnwp cu pQmdj wCa hHocrvc yMv imR zno rq."));
  // The running value after each of the first three characters, from the table.
  int a = 0, expect[3];
  // Each output character adds a running sum of table entries, so position i's offset is the sum
  // of entries 0 through i, modulo 92.
  for (int i = 0; i < 3; ++i) expect[i] = a = (a + kx_kova_KOVA_Scramble[i]) % 92;
  const struct {
    const char16_t* text;
    // Only codes 32 to 123 carry their value less 32, so '{' adds 91, while a space, codes above
    // 123 and non-ASCII characters add nothing.
    int shift;  // what the third character adds to the running value
  } cases[] = {
      {u"ab ", 0}, {u"ab{", '{' - 32}, {u"ab|", 0}, {u"ab}", 0}, {u"ab~", 0}, {u"ab\u00e9", 0},
  };
  for (const auto& c : cases) {
    const String text(c.text, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
    const String out = kx_kova_Scramble(text);
    ASSERT_EQ(out.Length(), text.Length());
    // (offset + code - 32) % 92 + 32 always lands back in 32 to 123.
    EXPECT_EQ(out[0], (expect[0] + 'a' - 32) % 92 + 32);
    EXPECT_EQ(out[1], (expect[1] + 'b' - 32) % 92 + 32);
    EXPECT_EQ(out[2], (expect[2] + c.shift) % 92 + 32) << out.ToUtf8();
    // The running value starts afresh on each call.
    EXPECT_EQ(kx_kova_Scramble(text), out);  // the same text, the same result
  }
  std::u16string all;
  // Every code unit below 300, control characters included, must still come out within 32 to 123.
  for (char16_t c = 0; c < 300; ++c) all += c;
  const String out = kx_kova_Scramble(String(all.data(), static_cast<int>(all.size())));
  for (int i = 0; i < out.Length(); ++i) {
    ASSERT_GE(out[i], 32) << i;
    ASSERT_LE(out[i], 123) << i;
  }
}

// Each character listed here becomes *!X!* with its own letter; '*', '!' and the other punctuation
// shown pass unchanged, and empty text stays empty.
TEST(UrlEscape, EachSpecialCharacterHasItsCodeAndTheRestPass) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"a b", "a*!U!*b"},
      {"/?", "*!F!**!Q!*"},
      {"&\\'`\"", "*!A!**!B!**!C!**!D!**!E!*"},
      {">#^{}<|", "*!G!**!H!**!I!**!J!**!K!**!L!**!M!*"},
      {"%+$,", "*!P!**!R!**!S!**!T!*"},
      {"*!NO=;:@[]~-_.", "*!NO=;:@[]~-_."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KovaEscapeForUrl(String(c.text)).ToUtf8(), c.escaped);
  }
}

}  // namespace
