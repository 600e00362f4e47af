// The replay file format on its own: what is written reads back exactly, a long steady game
// codes small, and damaged or hostile files are refused with their reason, never read.
#include "replay/replay.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "replay/digest.h"

namespace {

using replay::Replay;

// A small game: two updates' worth of every stream and one event of each kind.
Replay Sample() {
  Replay r;
  r.head.game_version = "1.0.0";
  r.head.data_digest = "0123456789abcdef";
  r.head.identity = "20260101120000123";
  r.head.name = "Ada          ";
  r.head.board = 2;
  r.head.score = 340;
  r.head.kills = 12;
  r.head.updates = 3;
  // The start values include the largest and the smallest int32; the smallest is spelled
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  r.start = {11, -4, 0, 0, 2147483647, -2147483647 - 1, 7};
  const int32_t one = 1, two = 2, clock[] = {100000, 100016, 100033};
  // The last argument is how many times the read repeats, one when left off: renders read 1 twice
  // and then 2 once, so the counts sum to 3, the head's updates, which the writer checks (see
  // "renders short of the updates").
  replay::AppendRead(r.streams[replay::kStreamRenders], 1, &one, 2);
  replay::AppendRead(r.streams[replay::kStreamRenders], 1, &two);
  // Three different clock values, each read three times, make three runs of count 3.
  for (const int32_t t : clock) replay::AppendRead(r.streams[replay::kStreamClock], 1, &t, 3);
  const int32_t window[] = {640, 480};
  replay::AppendRead(r.streams[replay::kStreamWindow], 2, window, 6);
  // A joystick read is eight values wide; the same read repeated three times stays a single run.
  const int32_t joy[8] = {1, 0x3f000000, 0, 0, 0, 0, 0, 5};
  replay::AppendRead(r.streams[replay::kStreamJoystick], 8, joy, 3);
  const int32_t date[7] = {2026, 1, 1, 12, 0, 0, 0};
  replay::AppendRead(r.streams[replay::kStreamDate], 7, date);
  // Every event's update lies below head.updates, 3, and moving the last one to 3 is refused
  // further down; finger 31 is the highest the writer takes, as finger 32 is refused.
  r.events = {
      {0, replay::kEventKey, 1, 32},
      {0, replay::kEventKey, 3, 0x263a},
      {1, replay::kEventMouse, 6, -1, 320.0f, 240.5f},
      {1, replay::kEventMouse, 4, 0, -20000000.0f, 3.0f},
      {2, replay::kEventTouch, 7, 31, 1.0f, 2.0f},
      {2, replay::kEventMotion, 10, 0, 0.25f, -1.0f, 9.5f},
      {2, replay::kEventSuspend},
      {2, replay::kEventResume},
      {2, replay::kEventKey, 2, 37, 0, 0, 0, true},
  };
  return r;
}

// A failed encode is recorded by EXPECT_TRUE, but the test goes on with whatever bytes were
// written.
std::vector<uint8_t> Encoded(const Replay& r, bool deflate = true) {
  std::vector<uint8_t> bytes;
  std::string reason;
  EXPECT_TRUE(replay::Encode(r, deflate, &bytes, &reason)) << reason;
  return bytes;
}

// Sets the head's checksum to match what the bytes now hold, so a test reaches what lies past it.
void Reseal(std::vector<uint8_t>& bytes) {
  // CRC-32 over the whole file with the checksum's own four bytes, 16 to 19, left out, so the
  // value written never feeds into itself.
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, bytes.data(), 16);
  crc = crc32(crc, bytes.data() + 20, static_cast<uInt>(bytes.size() - 20));
  // Stored low byte first.
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// A file whose body is `body` as given (not deflated), with a correct head.
std::vector<uint8_t> WithBody(const std::vector<uint8_t>& body) {
  // Magic, format 1 at byte 4, and flag byte 6 left zero, so the body is read as not deflated.
  std::vector<uint8_t> bytes = {'S', 'W', 'R', 'P', 1, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    // The body length goes in twice, at 8 and at 12: the stored length and the length after
    // inflating, which are equal for a plain body.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * b)));
  }
  // Grows the head to 20 bytes; the checksum slot, 16 to 19, starts as zeros and Reseal fills it.
  bytes.resize(20);
  bytes.insert(bytes.end(), body.begin(), body.end());
  Reseal(bytes);
  return bytes;
}

TEST(ReplayFormat, WhatIsWrittenReadsBackExactly) {
  const Replay r = Sample();
  // Both codings must give back the same replay; the deflate flag changes only how the body is
  // stored.
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "plain");
    const std::vector<uint8_t> bytes = Encoded(r, deflate);
    Replay back;
    std::string reason;
    ASSERT_TRUE(replay::Decode(bytes, &back, &reason)) << reason;
    EXPECT_EQ(back.head.format, replay::kFormat);
    EXPECT_EQ(back.head.game_version, r.head.game_version);
    EXPECT_EQ(back.head.data_digest, r.head.data_digest);
    EXPECT_EQ(back.head.identity, r.head.identity);
    EXPECT_EQ(back.head.name, r.head.name);
    EXPECT_EQ(back.head.board, 2);
    EXPECT_EQ(back.head.score, 340);
    EXPECT_EQ(back.head.kills, 12);
    EXPECT_EQ(back.head.updates, 3);
    // start is compared whole, so both extreme int32 values must come back unchanged.
    EXPECT_EQ(back.start, r.start);
    for (int s = 0; s < replay::kStreams; ++s) {
      EXPECT_EQ(back.streams[s].values, r.streams[s].values) << "stream " << s;
      EXPECT_EQ(back.streams[s].counts, r.streams[s].counts) << "stream " << s;
    }
    ASSERT_EQ(back.events.size(), r.events.size());
    for (size_t i = 0; i < r.events.size(); ++i) {
      const replay::Event &a = back.events[i], &b = r.events[i];
      // Positions are compared with ==, so values like -20000000 and 240.5 must come back exactly.
      EXPECT_TRUE(a.update == b.update && a.kind == b.kind && a.a == b.a && a.b == b.b &&
                  a.x == b.x && a.y == b.y && a.z == b.z && a.during == b.during)
          << "event " << i;
    }
    // Inspect reports the head's claims as a Summary; for either coding they must match what was
    // written.
    replay::Summary summary;
    ASSERT_TRUE(replay::Inspect(bytes, &summary, &reason)) << reason;
    EXPECT_EQ(summary.identity, r.head.identity);
    EXPECT_EQ(summary.score, 340);
    EXPECT_EQ(summary.updates, 3);
  }
}

TEST(ReplayFormat, RepeatedReadsJoinOneRun) {
  replay::Runs runs;
  const int32_t a[2] = {640, 480}, b[2] = {800, 480};
  replay::AppendRead(runs, 2, a);
  // An equal read right after the same value extends the run: 1 plus 4 gives the count 5.
  replay::AppendRead(runs, 2, a, 4);
  replay::AppendRead(runs, 2, b);
  // Only adjacent equal reads join; a coming back after b opens a new run, so its values are
  // stored again.
  replay::AppendRead(runs, 2, a);
  // Three runs of two values each: six stored values for seven reads.
  EXPECT_EQ(runs.counts, (std::vector<uint32_t>{5, 1, 1}));
  EXPECT_EQ(runs.values, (std::vector<int32_t>{640, 480, 800, 480, 640, 480}));
}

// Ten minutes of a steady game as the headless host gives it: one render a pass, a clock
// 16 or 17 ms on, a key tapped every second. The runs and deltas leave little to store.
TEST(ReplayFormat, TenSteadyMinutesCodeSmall) {
  Replay r = Sample();
  r.events.clear();
  // Empties every stream so only the steady reads below are coded.
  r.streams = {};
  // 60 updates a second for ten minutes: 36000 updates.
  const int64_t updates = 10 * 60 * 60;
  r.head.updates = updates;
  const int32_t one = 1;
  replay::AppendRead(r.streams[replay::kStreamRenders], 1, &one, updates);
  for (int64_t u = 0; u < updates; ++u) {
    // Integer division makes each step 16 or 17 ms: update 1 gives 100016, update 2 gives 100033.
    const int32_t t = static_cast<int32_t>(100000 + u * 1000 / 60);
    // Two equal clock reads an update, so each update adds one run of count 2.
    replay::AppendRead(r.streams[replay::kStreamClock], 1, &t, 2);
    // A key event with a of 1 at the first update of each second and one with a of 2 five updates
    // later: 600 pairs in all.
    if (u % 60 == 0) r.events.push_back({u, replay::kEventKey, 1, 32});
    if (u % 60 == 5) r.events.push_back({u, replay::kEventKey, 2, 32});
  }
  const std::vector<uint8_t> plain = Encoded(r, false), deflated = Encoded(r, true);
  // The deflated file must stay under 1 KiB; the plain one under 2.5 bytes an update, 90000 bytes
  // for 36000 updates.
  EXPECT_LT(deflated.size(), 1024u) << "plain " << plain.size();
  EXPECT_LT(plain.size(), 5 * static_cast<size_t>(updates) / 2) << "the deltas and runs";
}

// One way of spoiling a good file, and the start of the reason expected for it.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;
  const char* reason;  // the start of the reason given
};

TEST(ReplayFormat, DamagedFilesAreRefusedWithTheirReason) {
  // Each damage is applied to a copy of the deflated encoding of the sample.
  const std::vector<uint8_t> good = Encoded(Sample(), true);
  const Damage cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "not a replay"},
      {"other magic", [](auto& b) { b[0] = 'X'; }, "not a replay"},
      {"head cut", [](auto& b) { b.resize(12); }, "truncated"},
      {"body cut", [](auto& b) { b.resize(b.size() - 5); }, "truncated"},
      {"bytes added", [](auto& b) { b.push_back(0); }, "bytes after the body"},
      {"later format", [](auto& b) { b[4] = 2; }, "unsupported format 2"},
      {"unknown flag", [](auto& b) { b[6] |= 4; }, "unknown flags"},
      {"one bit flipped", [](auto& b) { b[b.size() / 2] ^= 0x10; }, "checksum mismatch"},
      {"too large", [](auto& b) { b.resize(replay::kMaxFileBytes + 1); }, "larger than 256 KiB"},
      {"inflated length overstated",
       [](auto& b) {
         // Raises the inflated length at 12 to 15 by 256, then reseals so the checksum passes and
         // the reader reaches the body; only the start "body" is required of the reason.
         b[13] += 1;
         Reseal(b);
       },
       "body"},
      {"deflated body garbled",
       [](auto& b) {
         // Leaves the body's first two bytes, 20 and 21, as written and scrambles the rest, then
         // reseals so the damage is met only when inflating.
         for (size_t i = 22; i < b.size(); ++i) b[i] ^= 0x5a;
         Reseal(b);
       },
       "body does not inflate"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bytes = good;
    d.change(bytes);
    replay::Summary summary;
    Replay full;
    std::string reason, decode_reason;
    // Inspect and Decode must both refuse the file, with word for word the same reason.
    EXPECT_FALSE(replay::Inspect(bytes, &summary, &reason));
    EXPECT_EQ(reason.rfind(d.reason, 0), 0u) << reason;
    EXPECT_FALSE(replay::Decode(bytes, &full, &decode_reason));
    EXPECT_EQ(decode_reason, reason);
  }
  // The writer keeps the rules the reader checks (HandWrittenBodiesAreRefused has the reader).
  const struct {
    const char* name;
    std::function<void(Replay&)> change;
    const char* reason;
  } rules[] = {
      {"board 0", [](Replay& r) { r.head.board = 0; }, "bad board"},
      {"board 4", [](Replay& r) { r.head.board = 4; }, "bad board"},
      {"identity with a letter", [](Replay& r) { r.head.identity[3] = 'x'; }, "bad identity"},
      {"short identity", [](Replay& r) { r.head.identity.pop_back(); }, "bad identity"},
      {"name with a control", [](Replay& r) { r.head.name[0] = '\n'; }, "bad name"},
      {"digest in capitals", [](Replay& r) { r.head.data_digest = "ABCD"; }, "bad data digest"},
      {"negative score", [](Replay& r) { r.head.score = -1; }, "bad score"},
      {"more than two hours", [](Replay& r) { r.head.updates = replay::kMaxUpdates + 1; },
       "too many updates"},
      {"renders short of the updates", [](Replay& r) { r.head.updates = 4; }, "render counts"},
      {"257 renders before an update",
       [](Replay& r) { r.streams[replay::kStreamRenders].values[1] = 257; }, "too many renders"},
      {"event after the last update", [](Replay& r) { r.events.back().update = 3; }, "an event"},
      {"key code past 511", [](Replay& r) { r.events[0].b = 512; }, "bad key code"},
      {"finger 32", [](Replay& r) { r.events[4].b = 32; }, "bad touch event"},
      {"unknown kind", [](Replay& r) { r.events[0].kind = replay::EventKind(9); }, "unknown"},
  };
  // Each rule spoils a fresh Sample, and the plain encoding must refuse it with the reason given,
  // so the writer never makes what the reader would refuse for that rule.
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    Replay r = Sample();
    rule.change(r);
    std::string reason;
    std::vector<uint8_t> refused;
    EXPECT_FALSE(replay::Encode(r, false, &refused, &reason));
    EXPECT_EQ(reason.rfind(rule.reason, 0), 0u) << reason;
  }
}

// Bodies written byte by byte: what the writer never makes, the reader still refuses.
TEST(ReplayFormat, HandWrittenBodiesAreRefused) {
  // Writes a body's head: each text as a one-byte length and its characters, then board, score,
  // kills and updates as one byte each, every value here under 128.
  auto head = [](std::vector<uint8_t> b, int board, int updates) {
    auto str = [&b](const std::string& s) {
      b.push_back(static_cast<uint8_t>(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    };
    str("1.0.0");
    str("00ff");
    // Seventeen digits, as long as the identities elsewhere in this file.
    str("12345678901234567");
    str("Name");
    b.push_back(static_cast<uint8_t>(board));
    b.push_back(10);  // score
    b.push_back(1);   // kills
    b.push_back(static_cast<uint8_t>(updates));
    return b;
  };
  // Streams with one render run of `updates`, then nothing, then the events given.
  auto rest = [](std::vector<uint8_t> b, int updates, std::vector<uint8_t> events,
                 std::vector<uint8_t> renders = {2}, std::vector<uint8_t> start = {0}) {
    b.insert(b.end(), start.begin(), start.end());  // the start values: none by default
    b.push_back(1);  // one run of renders: its value (zigzag: 2 is 1), then its count - 1
    b.insert(b.end(), renders.begin(), renders.end());
    // The render run's count is stored less one, so a run of `updates` renders is written as
    // updates - 1.
    b.push_back(static_cast<uint8_t>(updates - 1));
    // Every stream after the renders gets no runs.
    for (int s = 1; s < replay::kStreams; ++s) b.push_back(0);
    b.insert(b.end(), events.begin(), events.end());
    return b;
  };
  // Each body with the reason it must be refused for; an empty reason means the reader must accept
  // it.
  const struct {
    const char* name;
    std::vector<uint8_t> body;
    const char* reason;
  } cases[] = {
      {"well formed", rest(head({}, 1, 2), 2, {1, 0, replay::kEventSuspend}), ""},
      {"board 9", rest(head({}, 9, 2), 2, {0}), "bad board"},
      {"events counted but missing", rest(head({}, 1, 2), 2, {3, 0, 1, 1}), "truncated"},
      {"a number of eleven bytes",
       rest(head({}, 1, 2), 2, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}),
       "a number is too long"},
      {"a million billion events", rest(head({}, 1, 2), 2, {0xff, 0xff, 0xff, 0xff, 0x0f}),
       "too many events"},
      {"a NaN position",
       rest(head({}, 1, 2), 2, {1, 0, replay::kEventMouse, 6, 1, 1, 0, 0, 0xc0, 0x7f, 0}),
       "a position is not a finite number"},
      {"events going back",
       rest(head({}, 1, 2), 2, {2, 1, replay::kEventSuspend, 0xff, 0xff, 0xff, 0xff, 0x0f, 5}),
       "an event lies outside the game"},
      {"a trailing byte", rest(head({}, 1, 2), 2, {0, 0}), "bytes after the body"},
      {"256 renders before each update", rest(head({}, 1, 2), 2, {0}, {0x80, 0x04}), ""},
      {"257 renders before each update", rest(head({}, 1, 2), 2, {0}, {0x82, 0x04}),
       "too many renders"},
      {"minus one render", rest(head({}, 1, 2), 2, {0}, {1}), "too many renders"},
      // The largest int, then a difference of -2^63: out of range, and no overflow on the way.
      {"a start value's difference of -2^63",
       rest(head({}, 1, 2), 2, {0}, {2},
            {2, 0xfe, 0xff, 0xff, 0xff, 0x0f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
             0x01}),
       "start value out of range"},
  };
  // The render values are zigzag numbers: 0x80 0x04 is 512, read as 256, the most accepted; 0x82
  // 0x04 is 514, read as 257; and 1 is read as -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replay::Summary summary;
    std::string reason;
    // WithBody gives every case a correct head and checksum, so only the body can be at fault.
    const bool ok = replay::Inspect(WithBody(c.body), &summary, &reason);
    // Inspect must succeed exactly when the expected reason is empty.
    EXPECT_EQ(ok, c.reason[0] == 0) << reason;
    if (!ok) {
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
  }
}

// A deflated body that would inflate far past its stated length (and past every cap) is cut
// off at the length the head states.
TEST(ReplayFormat, InflationIsHeldToTheStatedLength) {
  // 8 MiB of zeros, packed at level 9 into far fewer bytes.
  std::vector<uint8_t> zeros(8 * 1024 * 1024, 0);
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  std::vector<uint8_t> packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), 9),
            Z_OK);
  packed.resize(size);
  // Flag byte 6 set to 1 marks the body as deflated.
  std::vector<uint8_t> bytes = {'S', 'W', 'R', 'P', 1, 0, 1, 0};
  // The stored length is the real packed size; the inflated length claims only 1000 bytes, far
  // short of the 8 MiB the body holds.
  for (const size_t n : {packed.size(), size_t{1000}}) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(n >> (8 * b)));
  }
  bytes.resize(20);
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  Reseal(bytes);
  replay::Summary summary;
  std::string reason;
  // The reader must refuse the file; the wording of the reason is not fixed here.
  EXPECT_FALSE(replay::Inspect(bytes, &summary, &reason));
  EXPECT_FALSE(reason.empty());
}

TEST(ReplayFormat, DataDigestFollowsNamesAndBytes) {
  namespace fs = std::filesystem;
  const std::string dir = testing::TempDir() + "replay-digest";
  // Clears anything left by an earlier run, so the folder holds only the files written below.
  fs::remove_all(dir);
  fs::create_directories(dir + "/sub");
  auto write = [&dir](const std::string& name, const std::string& text) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  write("a.png", "one");
  write("sub/b.ogg", "two");
  // The digest has 16 characters and is the same on a second reading of unchanged files.
  const std::string first = replay::DataDigest(dir);
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(replay::DataDigest(dir), first);
  // One letter's case in a file inside a subfolder changes the digest, so nested files and their
  // bytes count.
  write("sub/b.ogg", "twO");
  const std::string changed = replay::DataDigest(dir);
  EXPECT_NE(changed, first);
  // The same bytes under a new name change the digest too, so file names are part of it.
  fs::rename(dir + "/a.png", dir + "/c.png");
  EXPECT_NE(replay::DataDigest(dir), changed);
  // A folder that does not exist gives an empty digest rather than a failure.
  EXPECT_EQ(replay::DataDigest(dir + "/missing"), "");
  fs::remove_all(dir);
}

}  // namespace
