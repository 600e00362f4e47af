// The score exchange's text handling: the keyed scrambler, the escape codes that carry a
// scrambled payload in a URL, and the score service's address.
#include "kova/online.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>

#include "kova/globals.h"

#ifndef SLINGWARD_SCORE_HOST_DEFAULT
#define SLINGWARD_SCORE_HOST_DEFAULT "localhost:8522"
#endif

namespace {
constexpr int kScrambleSlots = 64;
constexpr int kScrambleRange = 92;  // scrambled characters run 32..123
constexpr int kFirstCarried = 32;   // the characters the scrambler carries: 32..123
constexpr int kLastCarried = 123;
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

String kx_kova_Scramble(const String& text) {
  const int n = text.Length();
  if (n == 0) return text;
  std::u16string out(static_cast<size_t>(n), u' ');
  int a = 0;
  for (int i = 0; i < n; ++i) {
    a = (a + kx_kova_KOVA_Scramble[i % kScrambleSlots]) % kScrambleRange;
    const int c = text[i];
    // Characters the scrambler carries are shifted by the running value; any other comes out
    // as the running value alone, and is lost.
    const int shifted = c >= kFirstCarried && c <= kLastCarried ? a + c - kFirstCarried : a;
    out[static_cast<size_t>(i)] = static_cast<char16_t>(shifted % kScrambleRange + kFirstCarried);
  }
  return String(out.data(), n);
}

String KovaEscapeForUrl(const String& data) {
  // Each character that a URL or the service's own parsing would take for something else,
  // and its five-character code. No code contains a character that is replaced.
  static const struct {
    char16_t c;
    char code;
  } kCodes[] = {{u'&', 'A'}, {u'\\', 'B'}, {u'\'', 'C'}, {u'`', 'D'}, {u'"', 'E'},
                {u'/', 'F'}, {u'>', 'G'},  {u'#', 'H'},  {u'^', 'I'}, {u'{', 'J'},
                {u'}', 'K'}, {u'<', 'L'},  {u'|', 'M'},  {u'%', 'P'}, {u'?', 'Q'},
                {u'+', 'R'}, {u'$', 'S'},  {u',', 'T'},  {u' ', 'U'}};
  std::u16string out;
  out.reserve(static_cast<size_t>(data.Length()) * 2);
  for (int i = 0; i < data.Length(); ++i) {
    const char16_t c = data[i];
    const auto* code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                    [c](const auto& entry) { return entry.c == c; });
    if (code == std::end(kCodes)) {
      out += c;
    } else {
      out += u"*!";
      out += static_cast<char16_t>(code->code);
      out += u"!*";
    }
  }
  return String(out.data(), static_cast<int>(out.size()));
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
