// Seeds a score database for the browser tests of the boards' pages: players on every board
// through the store's own submissions, with ties, a name with markup and quotes, and enough
// players on the first board for three pages of 50.
//   scores_web_seed DATABASE
#include <cstdio>
#include <string>
#include <vector>

#include "server/store/store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scores_web_seed DATABASE\n");
    return 2;
  }
  static const char* const kNames[] = {"Nova",   "Orbit",  "Comet",  "Quasar", "Pulsar",
                                       "Meteor", "Zenith", "Aurora", "Vega",   "Lyra"};
  std::vector<scores::Submission> sent;
  for (int p = 0; p < 130; ++p) {
    scores::Submission s;
    char identity[18];
    std::snprintf(identity, sizeof identity, "20260101%09d", 120000000 + p);
    s.identity = identity;
    s.name = p == 7 ? "<script>'\"&" : std::string(kNames[p % 10]) + std::to_string(p);
    s.version = 1;
    // Every fifth player ties the one before on the first board.
    const int score = 90000 - (p - p % 5 / 4) * 613 % 89000;
    s.boards[0] = {score, score / 50};
    if (p % 2 == 0) s.boards[1] = {score / 2 + 100, score / 120 + 1};
    if (p % 11 == 0) s.boards[2] = {score / 3 + 50, score / 200 + 1};
    sent.push_back(s);
  }
  try {
    scores::OpenStore(argv[1])->SubmitAll(sent);
  } catch (const scores::StoreError& e) {
    std::fprintf(stderr, "scores_web_seed: %s\n", e.what());
    return 1;
  }
  return 0;
}
