// Feeds arbitrary bytes to the score service's reading of a request, two ways: as the raw
// request target, and as a payload that is scrambled and escaped as the game does before it
// is read (so that the payload's own grammar is explored, not only the scrambling). Whatever
// is accepted must satisfy every rule of a submission; an accepted payload must be exactly the
// one the game would build from what was read; and the answer made from any accepted name
// must still split into the head and 22 fields per board.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "server/codec.h"

namespace {

constexpr int kLatest = 20261231;

void CheckAccepted(const scores::Request& r) {
  if (!r.ok()) {
    FUZZ_CHECK(!r.submission);
    return;
  }
  if (!r.submission) return;
  const scores::Submission& s = *r.submission;
  FUZZ_CHECK(s.identity.size() == 17);
  FUZZ_CHECK(s.identity.find_first_not_of("0123456789") == std::string::npos);
  FUZZ_CHECK(s.identity.compare(0, 8, "20000101") >= 0 &&
             s.identity.compare(0, 8, "20261231") <= 0);
  FUZZ_CHECK(s.name.size() <= 13 && (s.name.empty() || s.name.back() != ' '));
  FUZZ_CHECK(s.version >= 1 && s.version <= 9999);
  for (const scores::BoardScore& b : s.boards) {
    FUZZ_CHECK(b.kills >= 0 && int64_t{10} * b.kills <= b.score &&
               b.score <= int64_t{70} * b.kills);
  }
  // The answer with this name in every place keeps its shape.
  std::vector<scores::BoardTable> tables(3);
  for (int b = 0; b < 3; ++b) {
    tables[static_cast<size_t>(b)].board = b + 1;
    tables[static_cast<size_t>(b)].top.assign(5, {s.name, s.boards[0].score, s.boards[0].kills});
  }
  const std::string answer = scores::FormatTables(tables);
  size_t separators = 0;
  for (const char c : answer) separators += c == '{';
  FUZZ_CHECK(separators == 67);
  FUZZ_CHECK(answer.back() == '{');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const scores::Scrambler scrambler(scores::kGameKeyword, scores::kGameNumber);
  const std::string input(reinterpret_cast<const char*>(data), size);

  CheckAccepted(scores::ReadRequest(input, scrambler, scores::kGameNumber, kLatest));

  const std::string target =
      "//Scores.php?Game=0522&Score=" + scores::EscapeForUrl(scrambler.Scramble(input));
  const scores::Request r = scores::ReadRequest(target, scrambler, scores::kGameNumber, kLatest);
  CheckAccepted(r);
  const bool carried = input.find_first_not_of(
                           " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                           "abcdefghijklmnopqrstuvwxyz{") == std::string::npos;
  if (r.ok() && r.submission && carried) {
    // Every character survived the scrambler, so what was read must build the same payload.
    std::string name = r.submission->name;
    name.resize(13, ' ');
    FUZZ_CHECK(scores::BuildPayload(*r.submission, scores::kGameNumber, name) == input);
  }
  return 0;
}
