// The replay file: everything one game read from outside the program, from the update that
// started it to the update that filed its result, with the state it started from and the
// result it claims. Encoding, decoding and a check of a whole file without running the game.
// Depends on zlib only, so that the score service links it without the game.
//
// [SECTION] Limits
// [SECTION] What a replay holds
// [SECTION] Reading and writing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace replay {

// [SECTION] Limits
// Every count a file gives is held to these before anything is made from it.
inline constexpr size_t kMaxFileBytes =
    256 * 1024;                    // no replay file is larger (the service's body cap)
inline constexpr int kFormat = 1;  // the version this library writes and reads
inline constexpr int64_t kMaxUpdates = 2 * 60 * 60 * 60;   // two hours at 60 updates a second
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;  // the body once inflated
inline constexpr size_t kMaxStartValues = 4096;
inline constexpr size_t kMaxRuns = 4 * 1024 * 1024;  // per stream
inline constexpr size_t kMaxEvents = 1024 * 1024;
inline constexpr int32_t kMaxRendersBetween = 256;             // renders before one update
inline constexpr int64_t kMaxRenders = 4 * kMaxUpdates;        // renders, all updates together
inline constexpr int64_t kMaxRunLength = int64_t{1} << 32;     // reads one run stands for
inline constexpr int64_t kMaxResult = (int64_t{1} << 31) - 1;  // score and kills
inline constexpr size_t kMaxVersionChars = 32;
inline constexpr size_t kMaxDigestChars = 64;
inline constexpr size_t kIdentityDigits = 17;
inline constexpr size_t kMaxNameChars = 16;

// What a replay claims, from its head; Inspect checks the whole file before filling it.
struct Summary {
  int format = 0;            // the file format's version
  std::string game_version;  // the game's version that recorded it
  std::string data_digest;   // hex digest of the game's data files
  std::string identity;      // the player's 17-digit identity
  std::string name;          // the player's name as the game keeps it
  int board = 0;             // 1..3 (Easy, Normal, Hard)
  int64_t score = 0, kills = 0, updates = 0;
};

// [SECTION] What a replay holds

// The values the game asks the host for, each kind in the order it asked. A run is one value
// (a tuple of `Width` ints) given to `count` reads in a row.
enum Stream {
  kStreamRenders,   // 1 int: renders between the update before and this one (one read an update)
  kStreamClock,     // 1 int: the host clock, milliseconds
  kStreamWindow,    // 2 ints: the window's width and height, pixels
  kStreamJoystick,  // 8 ints: one port's poll: present (0/1), x0, x1, y0, y1, z0, z1 as float
                    // bits, then the buttons as a bit mask (bit b: button b)
  kStreamDate,      // 7 ints: year, month, day, hour, minute, second, 0
  kStreams,
};
inline constexpr int kStreamWidth[kStreams] = {1, 1, 2, 8, 7};

struct Runs {
  std::vector<int32_t> values;   // Width ints per run, run after run
  std::vector<uint32_t> counts;  // reads per run, at least 1 each
};

// Calls the host made into game code between two updates, delivered before `update` (or, the
// few the host makes while game code runs, during it).
enum EventKind : uint8_t {
  kEventKey = 1,     // a: 1 down, 2 up, 3 character; b: key code (0..511) or character
  kEventMouse = 2,   // a: 4 down, 5 up, 6 move; b: button (-1..2); x, y window pixels
  kEventTouch = 3,   // a: 7 down, 8 up, 9 move; b: finger (0..31); x, y window pixels
  kEventMotion = 4,  // a: 10; b: data; x, y, z the accelerometer
  kEventSuspend = 5,
  kEventResume = 6,
};

struct Event {
  int64_t update = 0;  // 0-based index of the update it comes before (or in, when `during`)
  EventKind kind = kEventKey;
  int32_t a = 0, b = 0;
  float x = 0, y = 0, z = 0;
  // Delivered while the update ran (the host replacing its window for the game releases the
  // keys held in the old one), where the game asked for the new window.
  bool during = false;
};

struct Replay {
  Summary head;                // head.format is set by Decode; Encode writes kFormat
  std::vector<int32_t> start;  // the state the game started from, as the game lays it out
  std::array<Runs, kStreams> streams;
  std::vector<Event> events;  // in delivery order (update never decreasing)
};

// [SECTION] Reading and writing

// Appends `count` reads of `value` (kStreamWidth[stream] ints) to a stream, joining the last
// run when it holds the same value.
void AppendRead(Runs& runs, int width, const int32_t* value, uint32_t count = 1);

// The file for `replay`: the body deflated when `deflate` is true. False, with a reason, when
// the replay breaks a limit or a rule Inspect checks (so every file written reads back).
bool Encode(const Replay& replay, bool deflate, std::vector<uint8_t>* out, std::string* reason);

// Reads a whole file. False with a short one-line reason when it is not a well-formed replay.
bool Decode(std::span<const uint8_t> bytes, Replay* out, std::string* reason);

// Checks a whole replay file: head, checksum, every cap, and that every record decodes, without
// running the game. True and `out` filled when it is a well-formed replay; otherwise false and a
// short one-line ASCII reason (it goes into a 400 answer and a log line). Never throws, never
// allocates more than a small multiple of kMaxFileBytes, whatever the input.
bool Inspect(std::span<const uint8_t> bytes, Summary* out, std::string* reason);

}  // namespace replay
