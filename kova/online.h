// The online score exchange's text handling and settings: the scrambler keyed by the game
// number and keyword, the escaping of a payload for a URL, and the host of the score service.
#pragma once

#include <string>

#include "runtime/kxstring.h"

// The game number (its absolute value) and the keyword; each recomputes the scrambler table.
int kx_kova_SetGameNumber(int number);
int kx_kova_SetKeyword(String keyword);
// The scrambler table from the keyword and the game number; kept when either is unusable.
int kx_kova_Rescramble();
// The text scrambled with the table: the same length, every character 32..123. Characters
// 32..123 are shifted by a running sum of the table; any other is replaced by that sum alone.
String kx_kova_Scramble(const String& text);
// `data` with each of & \ ' ` " / > # ^ { } < | % ? + $ , and the space replaced by its code
// "*!X!*" (X = A, B, C, D, E, F, G, H, I, J, K, L, M, P, Q, R, S, T, U in that order); every
// other character is kept.
String KovaEscapeForUrl(const String& data);

// Where the score service is reached: the environment variable SLINGWARD_SCORE_HOST, "host"
// or "host:port", when set and not empty; otherwise the build setting SLINGWARD_SCORE_HOST
// (localhost:8522 unless the build says otherwise). A host without a port, or with a port that
// is not a number in 1..65535, is reached on the HTTP port 80.
struct KovaScoreHost {
  std::string host;
  int port = 0;
};
KovaScoreHost KovaScoreService();
// "host" or "host:port" read as above, with `defaultPort` where no usable port is given.
KovaScoreHost KovaParseScoreHost(const std::string& text, int defaultPort);
