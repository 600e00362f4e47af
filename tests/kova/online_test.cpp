// The score exchange's settings: the score service's address from the build and the
// environment, and the scrambler table keyed by the keyword and the game number.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kova/globals.h"
#include "kova/online.h"

namespace {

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
      setenv("SLINGWARD_SCORE_HOST", c.env, 1);
    } else {
      unsetenv("SLINGWARD_SCORE_HOST");
    }
    const KovaScoreHost service = KovaScoreService();
    EXPECT_EQ(service.host, c.host);
    EXPECT_EQ(service.port, c.port);
  }
  unsetenv("SLINGWARD_SCORE_HOST");
}

TEST(Scrambler, KeyedByKeywordAndGameNumber) {
  kx_kova_Init();
  kx_kova_SetGameNumber(-522);
  EXPECT_EQ(kx_kova_KOVA_GameNum, 522);
  kx_kova_SetKeyword(String("AB"));
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(kx_kova_KOVA_Scramble[i], (i + (i % 2 ? 'B' : 'A') + 522) % 92) << i;
  }
  // An empty keyword or no game number leaves the table as it was.
  kx_kova_SetKeyword(String());
  EXPECT_EQ(kx_kova_KOVA_Scramble[3], (3 + 'B' + 522) % 92);
  kx_kova_SetKeyword(String("Z"));
  kx_kova_SetGameNumber(0);
  kx_kova_SetKeyword(String("Q"));
  EXPECT_EQ(kx_kova_KOVA_Scramble[3], (3 + 'Z' + 522) % 92);
}

}  // namespace
