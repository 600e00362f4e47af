// Scrambler keying and the score service's address.
#include "kova/online.h"

#include <climits>
#include <cstdlib>

#include "kova/globals.h"

#ifndef SLINGWARD_SCORE_HOST_DEFAULT
#define SLINGWARD_SCORE_HOST_DEFAULT "localhost:8522"
#endif

namespace {
constexpr int kScrambleSlots = 64;
constexpr int kScrambleRange = 92;  // scrambled characters run 32..123
constexpr int kHttpPort = 80;
}  // namespace

int kx_kova_SetGameNumber(int number) {
  // The absolute value; INT_MIN has none and is kept out.
  kx_kova_KOVA_GameNum = number < 0 ? (number == INT_MIN ? INT_MAX : -number) : number;
  return kx_kova_Rescramble();
}

int kx_kova_SetKeyword(String keyword) {
  kx_kova_KOVA_Keyword = keyword;
  return kx_kova_Rescramble();
}

int kx_kova_Rescramble() {
  const String& keyword = kx_kova_KOVA_Keyword;
  const int n = keyword.Length();
  if (n == 0 || kx_kova_KOVA_GameNum <= 0) return 0;
  for (int i = 0; i < kScrambleSlots; ++i) {
    const long long value = static_cast<long long>(i) + keyword[i % n] + kx_kova_KOVA_GameNum;
    kx_kova_KOVA_Scramble[i] = static_cast<int>(value % kScrambleRange);
  }
  return 0;
}

KovaScoreHost KovaParseScoreHost(const std::string& text, int defaultPort) {
  KovaScoreHost parsed;
  const size_t colon = text.rfind(':');
  parsed.host = text.substr(0, colon);
  parsed.port = defaultPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    const long port = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && *end == 0 && port >= 1 && port <= 65535) {
      parsed.port = static_cast<int>(port);
    }
  }
  return parsed;
}

KovaScoreHost KovaScoreService() {
  const KovaScoreHost builtIn = KovaParseScoreHost(SLINGWARD_SCORE_HOST_DEFAULT, kHttpPort);
  const char* env = std::getenv("SLINGWARD_SCORE_HOST");
  if (env == nullptr || *env == 0) return builtIn;
  KovaScoreHost chosen = KovaParseScoreHost(env, kHttpPort);
  return chosen.host.empty() ? builtIn : chosen;
}
