// Reads arbitrary bytes as a replay file and checks what any reading must give: Inspect and
// Decode agree on whether the bytes are a replay and on its head; a replay read is written back
// (plain and deflated) into files that read back to the same replay. Both stop at the first
// fault without crashing, hanging or holding more memory than the caps allow (AddressSanitizer
// and libFuzzer's -rss_limit_mb watch that). Needs nothing of the game.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/fuzz_check.h"
#include "replay/replay.h"

namespace {

bool SameHead(const replay::Summary& a, const replay::Summary& b) {
  return a.format == b.format && a.game_version == b.game_version &&
         a.data_digest == b.data_digest && a.identity == b.identity && a.name == b.name &&
         a.board == b.board && a.score == b.score && a.kills == b.kills && a.updates == b.updates;
}

bool SameReplay(const replay::Replay& a, const replay::Replay& b) {
  if (!SameHead(a.head, b.head) || a.start != b.start || a.events.size() != b.events.size())
    return false;
  for (int s = 0; s < replay::kStreams; ++s) {
    if (a.streams[s].values != b.streams[s].values || a.streams[s].counts != b.streams[s].counts)
      return false;
  }
  for (size_t i = 0; i < a.events.size(); ++i) {
    const replay::Event &x = a.events[i], &y = b.events[i];
    if (x.update != y.update || x.kind != y.kind || x.a != y.a || x.b != y.b || x.x != y.x ||
        x.y != y.y || x.z != y.z || x.during != y.during)
      return false;
  }
  return true;
}

// One reading of the bytes, checked as the top of the file says.
void Check(std::span<const uint8_t> bytes) {
  replay::Summary summary;
  replay::Replay decoded;
  std::string inspect_reason, decode_reason;
  const bool inspected = replay::Inspect(bytes, &summary, &inspect_reason);
  const bool read = replay::Decode(bytes, &decoded, &decode_reason);
  FUZZ_CHECK(inspected == read);
  FUZZ_CHECK(inspect_reason == decode_reason);
  if (!read) {
    FUZZ_CHECK(!decode_reason.empty());
    for (const char c : decode_reason) FUZZ_CHECK(c >= 32 && c <= 126);
    return;
  }
  FUZZ_CHECK(SameHead(summary, decoded.head));
  for (const bool deflate : {false, true}) {
    std::vector<uint8_t> again;
    std::string reason;
    // Written back, a replay may only be too large for a file: a deflated body can inflate to
    // far more than the cap holds plain, and the file read may have been deflated otherwise.
    if (!replay::Encode(decoded, deflate, &again, &reason)) {
      FUZZ_CHECK(reason == "larger than 256 KiB");
      continue;
    }
    replay::Replay back;
    FUZZ_CHECK(replay::Decode(again, &back, &reason));
    FUZZ_CHECK(SameReplay(back, decoded));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::span<const uint8_t>(data, size));
  // The same bytes with the head's stored length and checksum made to fit them, so that the
  // fuzzer's changes reach the body's reader (and the inflater) instead of stopping at the
  // checksum.
  constexpr size_t kHead = 20;
  if (size < kHead) return 0;
  std::vector<uint8_t> sealed(data, data + size);
  const uint32_t stored = static_cast<uint32_t>(size - kHead);
  for (int i = 0; i < 4; ++i) sealed[8 + i] = static_cast<uint8_t>(stored >> (8 * i));
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, sealed.data(), 16);
  crc = crc32(crc, sealed.data() + kHead, stored);
  for (int i = 0; i < 4; ++i) sealed[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  Check(sealed);
  return 0;
}
