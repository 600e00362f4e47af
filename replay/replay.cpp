// The replay file's layout, its writer and its one reader (which Decode and Inspect share).
//
// A file is a 20-byte head and a body:
//   0..3    "SWRP"
//   4..5    the format's version, little-endian (1)
//   6       flags: bit 0 set when the body is deflated (a zlib stream); the other bits are 0
//   7       0
//   8..11   the body's length as stored
//   12..15  the body's length once inflated (the stored length when it is not deflated)
//   16..19  CRC-32 of bytes 0..15 followed by the stored body
// The body, in unsigned (u) and zigzag-signed (s) LEB128 varints:
//   head     4 strings (u length, bytes): game version, data digest, identity, name;
//            u board, u score, u kills, u updates
//   start    u n, then n values, each s (value - the value before; the first against 0)
//   streams  for each stream in enum order: u runs, then its columns one after another (the
//            first int of every run, then the second, ...), each value s (value - the one
//            before it in its column), then every run's u (count - 1)
//   events   u n, then per event: u (update - the update before), the kind (1 byte, with
//            0x80 added for an event delivered during its update), then
//            key: a (1 byte), s b; mouse and touch: a, s b, x, y; motion: a, s b, x, y, z
//   Floats: u (2 * zigzag(v - p)) for a whole number v below 2^24 in size, p being the last
//   whole number written this way (0 at first); otherwise u 1 and the 4 bytes of the float.
// The body ends exactly where the events end.
//
// [SECTION] Bytes out
// [SECTION] Bytes in
// [SECTION] The body
// [SECTION] The file
#include "replay/replay.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace replay {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'W', 'R', 'P'};
constexpr size_t kHeadBytes = 20;
constexpr uint8_t kFlagDeflated = 1;
constexpr uint8_t kDuringBit = 0x80;  // in an event's kind byte
constexpr int kMinBoard = 1, kMaxBoard = 3;
constexpr float kWholeLimit = 16777216.0f;  // 2^24: whole numbers below it are coded as deltas
constexpr size_t kWindowBytes = 64 * 1024;  // inflated bytes held at once while reading
constexpr int kVarintMaxBytes = 10;

uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t Unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

void PutLe(uint8_t* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{at[i]} << (8 * i);
  return v;
}

// Moves an int32 value held in an int64 by a difference read from a file: false when the
// result is not an int32 (checked before adding, so no difference overflows the sum).
bool Step32(int64_t* value, int64_t d) {
  constexpr int64_t kSpan = int64_t{UINT32_MAX};  // the widest step between two int32 values
  if (d < -kSpan || d > kSpan) return false;
  *value += d;
  return *value >= INT32_MIN && *value <= INT32_MAX;
}

bool IsWhole(float v) { return std::fabs(v) < kWholeLimit && v == std::trunc(v); }

// [SECTION] Bytes out

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
  void Byte(uint8_t b) { out_->push_back(b); }
  void U(uint64_t v) {
    while (v >= 0x80) {
      out_->push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_->push_back(static_cast<uint8_t>(v));
  }
  void S(int64_t v) { U(Zigzag(v)); }
  void Str(const std::string& s) {
    U(s.size());
    out_->insert(out_->end(), s.begin(), s.end());
  }
  void Float(float v) {
    if (IsWhole(v)) {
      const auto whole = static_cast<int64_t>(v);
      U(Zigzag(whole - last_whole_) << 1);
      last_whole_ = whole;
      return;
    }
    U(1);
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(bits >> (8 * i)));
  }

 private:
  std::vector<uint8_t>* out_;
  int64_t last_whole_ = 0;
};

// [SECTION] Bytes in

// The body's bytes one at a time, inflated through a fixed window when the body is deflated,
// so that reading never holds more than the window whatever the file claims.
class Source {
 public:
  Source(std::span<const uint8_t> stored, bool deflated, size_t raw_length)
      : stored_(stored), deflated_(deflated), raw_length_(raw_length) {}
  ~Source() {
    if (zs_ready_) inflateEnd(&zs_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool Start(std::string* reason) {
    if (!deflated_) {
      at_ = stored_.data();
      end_ = at_ + stored_.size();
      return true;
    }
    window_.reset(new (std::nothrow) uint8_t[kWindowBytes]);
    if (!window_) return Fail(reason, "out of memory");
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit(&zs_) != Z_OK) return Fail(reason, "out of memory");
    zs_ready_ = true;
    zs_.next_in = const_cast<Bytef*>(stored_.data());
    zs_.avail_in = static_cast<uInt>(stored_.size());
    at_ = end_ = window_.get();
    return true;
  }

  // The next byte; false at the end of the body, or when it does not inflate (error() says).
  bool Next(uint8_t* b) {
    if (at_ == end_ && !Refill()) return false;
    *b = *at_++;
    ++consumed_;
    return true;
  }
  bool Bytes(uint8_t* to, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!Next(to + i)) return false;
    }
    return true;
  }
  // Null when every byte of the body has been read and nothing follows; else why not.
  const char* EndProblem() {
    if (at_ != end_) return "bytes after the body";
    if (deflated_ && Refill()) return "bytes after the body";
    if (!error_.empty()) return error_.c_str();
    if (deflated_ && !stream_end_) return "body does not inflate";
    return consumed_ == raw_length_ ? nullptr : "body shorter than its stated length";
  }
  const std::string& error() const { return error_; }

 private:
  static bool Fail(std::string* reason, const char* why) {
    *reason = why;
    return false;
  }
  bool Refill() {
    if (!deflated_ || stream_end_ || !error_.empty()) return false;
    while (true) {
      zs_.next_out = window_.get();
      zs_.avail_out = kWindowBytes;
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      const size_t made = kWindowBytes - zs_.avail_out;
      produced_ += made;
      if (produced_ > raw_length_) {
        error_ = "body inflates past its stated length";
        return false;
      }
      if (rc == Z_STREAM_END) {
        stream_end_ = true;
        if (zs_.avail_in != 0) error_ = "bytes after the deflated body";
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && made > 0)) {
        error_ = "body does not inflate";
        return false;
      }
      if (made > 0) {
        at_ = window_.get();
        end_ = at_ + made;
        return error_.empty();
      }
      if (stream_end_) return false;
      if (zs_.avail_in == 0) {
        error_ = "body does not inflate";
        return false;
      }
    }
  }

  std::span<const uint8_t> stored_;
  bool deflated_;
  size_t raw_length_;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  size_t consumed_ = 0;
  size_t produced_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  z_stream zs_{};
  bool zs_ready_ = false;
  bool stream_end_ = false;
  std::string error_;
};

class Reader {
 public:
  explicit Reader(Source* source) : source_(source) {}

  bool U(uint64_t* v) {
    uint64_t result = 0;
    for (int i = 0; i < kVarintMaxBytes; ++i) {
      uint8_t b;
      if (!source_->Next(&b)) return Truncated();
      if (i == kVarintMaxBytes - 1 && b > 1) return Bad("a number is too long");
      result |= uint64_t{b & 0x7fu} << (7 * i);
      if (!(b & 0x80)) {
        *v = result;
        return true;
      }
    }
    return Bad("a number is too long");
  }
  bool S(int64_t* v) {
    uint64_t u;
    if (!U(&u)) return false;
    *v = Unzigzag(u);
    return true;
  }
  // An unsigned number no larger than `max`.
  bool Count(uint64_t max, uint64_t* v, const char* what) {
    if (!U(v)) return false;
    if (*v > max) return Bad(what);
    return true;
  }
  bool Byte(uint8_t* b) { return source_->Next(b) || Truncated(); }
  bool Str(size_t max, std::string* s, const char* what) {
    uint64_t n;
    if (!Count(max, &n, what)) return false;
    s->resize(n);
    return source_->Bytes(reinterpret_cast<uint8_t*>(s->data()), n) || Truncated();
  }
  bool Float(float* v) {
    uint64_t t;
    if (!U(&t)) return false;
    if (t == 1) {
      uint8_t raw[4];
      if (!source_->Bytes(raw, 4)) return Truncated();
      const uint32_t bits = GetLe(raw, 4);
      std::memcpy(v, &bits, sizeof bits);
      if (!std::isfinite(*v)) return Bad("a position is not a finite number");
      return true;
    }
    if (t & 1) return Bad("a position is badly coded");
    const int64_t whole = last_whole_ + Unzigzag(t >> 1);
    if (whole <= -static_cast<int64_t>(kWholeLimit) || whole >= static_cast<int64_t>(kWholeLimit))
      return Bad("a position is out of range");
    last_whole_ = whole;
    *v = static_cast<float>(whole);
    return true;
  }

  bool Bad(const char* why) {
    if (reason_.empty()) reason_ = why;
    return false;
  }
  bool Truncated() {
    return Bad(source_->error().empty() ? "truncated" : source_->error().c_str());
  }
  const std::string& reason() const { return reason_; }

 private:
  Source* source_;
  int64_t last_whole_ = 0;
  std::string reason_;
};

// [SECTION] The body

bool Printable(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 32 && c <= 126; });
}

// Why a head breaks the rules, or null.
const char* HeadProblem(const Summary& h) {
  if (h.game_version.empty() || h.game_version.size() > kMaxVersionChars ||
      !Printable(h.game_version))
    return "bad game version";
  if (h.data_digest.empty() || h.data_digest.size() > kMaxDigestChars ||
      !std::all_of(h.data_digest.begin(), h.data_digest.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return "bad data digest";
  if (h.identity.size() != kIdentityDigits ||
      !std::all_of(h.identity.begin(), h.identity.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return "bad identity";
  if (h.name.size() > kMaxNameChars || !Printable(h.name)) return "bad name";
  if (h.board < kMinBoard || h.board > kMaxBoard) return "bad board";
  if (h.score < 0 || h.score > kMaxResult) return "bad score";
  if (h.kills < 0 || h.kills > kMaxResult) return "bad kills";
  if (h.updates > kMaxUpdates) return "too many updates";
  if (h.updates < 1) return "bad update count";
  return nullptr;
}

// Why an event breaks the rules, or null.
const char* EventProblem(const Event& e, int64_t updates) {
  if (e.update < 0 || e.update >= updates) return "an event lies outside the game";
  switch (e.kind) {
    case kEventKey:
      if (e.a < 1 || e.a > 3) return "bad key event";
      if (e.a != 3 && (e.b < 0 || e.b > 511)) return "bad key code";
      if (e.a == 3 && (e.b < 0 || e.b > 0x10ffff)) return "bad character";
      return nullptr;
    case kEventMouse:
      if (e.a < 4 || e.a > 6 || e.b < -1 || e.b > 2) return "bad mouse event";
      return nullptr;
    case kEventTouch:
      if (e.a < 7 || e.a > 9 || e.b < 0 || e.b > 31) return "bad touch event";
      return nullptr;
    case kEventMotion:
      if (e.a != 10) return "bad motion event";
      return nullptr;
    case kEventSuspend:
    case kEventResume:
      return nullptr;
  }
  return "unknown event kind";
}

bool HasPosition(EventKind kind) {
  return kind == kEventMouse || kind == kEventTouch || kind == kEventMotion;
}

void WriteBody(const Replay& r, Writer& w) {
  const Summary& h = r.head;
  w.Str(h.game_version);
  w.Str(h.data_digest);
  w.Str(h.identity);
  w.Str(h.name);
  w.U(static_cast<uint64_t>(h.board));
  w.U(static_cast<uint64_t>(h.score));
  w.U(static_cast<uint64_t>(h.kills));
  w.U(static_cast<uint64_t>(h.updates));
  w.U(r.start.size());
  int64_t before = 0;
  for (const int32_t v : r.start) {
    w.S(v - before);
    before = v;
  }
  for (int s = 0; s < kStreams; ++s) {
    const Runs& runs = r.streams[s];
    const int width = kStreamWidth[s];
    const size_t n = runs.counts.size();
    w.U(n);
    for (int c = 0; c < width; ++c) {
      int64_t last = 0;
      for (size_t k = 0; k < n; ++k) {
        const int32_t v = runs.values[k * width + c];
        w.S(v - last);
        last = v;
      }
    }
    for (size_t k = 0; k < n; ++k) w.U(runs.counts[k] - 1u);
  }
  w.U(r.events.size());
  int64_t update = 0;
  for (const Event& e : r.events) {
    w.U(static_cast<uint64_t>(e.update - update));
    update = e.update;
    w.Byte(static_cast<uint8_t>(e.kind | (e.during ? kDuringBit : 0)));
    if (e.kind == kEventSuspend || e.kind == kEventResume) continue;
    w.Byte(static_cast<uint8_t>(e.a));
    w.S(e.b);
    if (!HasPosition(e.kind)) continue;
    w.Float(e.x);
    w.Float(e.y);
    if (e.kind == kEventMotion) w.Float(e.z);
  }
}

// Reads the body into `out`'s head and, when `keep` is set, everything else as well.
bool ReadBody(Reader& rd, Source& src, Replay* out, bool keep) {
  Summary& h = out->head;
  uint64_t board, score, kills, updates;
  if (!rd.Str(kMaxVersionChars, &h.game_version, "bad game version") ||
      !rd.Str(kMaxDigestChars, &h.data_digest, "bad data digest") ||
      !rd.Str(kIdentityDigits, &h.identity, "bad identity") ||
      !rd.Str(kMaxNameChars, &h.name, "bad name") || !rd.Count(kMaxBoard, &board, "bad board") ||
      !rd.Count(kMaxResult, &score, "bad score") || !rd.Count(kMaxResult, &kills, "bad kills") ||
      !rd.Count(kMaxUpdates, &updates, "too many updates"))
    return false;
  h.board = static_cast<int>(board);
  h.score = static_cast<int64_t>(score);
  h.kills = static_cast<int64_t>(kills);
  h.updates = static_cast<int64_t>(updates);
  if (const char* problem = HeadProblem(h)) return rd.Bad(problem);

  uint64_t n;
  if (!rd.Count(kMaxStartValues, &n, "start state too large")) return false;
  int64_t value = 0;
  for (uint64_t i = 0; i < n; ++i) {
    int64_t d;
    if (!rd.S(&d)) return false;
    if (!Step32(&value, d)) return rd.Bad("start value out of range");
    if (keep) out->start.push_back(static_cast<int32_t>(value));
  }

  for (int s = 0; s < kStreams; ++s) {
    const int width = kStreamWidth[s];
    uint64_t runs;
    if (!rd.Count(kMaxRuns, &runs, "too many runs")) return false;
    // Column by column as written; kept run by run. Nothing is made before it is read, so a
    // count the body does not back up costs nothing.
    std::vector<int32_t> columns;
    for (int c = 0; c < width; ++c) {
      int64_t last = 0;
      for (uint64_t k = 0; k < runs; ++k) {
        int64_t d;
        if (!rd.S(&d)) return false;
        if (!Step32(&last, d)) return rd.Bad("read value out of range");
        if (s == kStreamRenders && (last < 0 || last > kMaxRendersBetween))
          return rd.Bad("too many renders");
        if (keep) columns.push_back(static_cast<int32_t>(last));
      }
    }
    int64_t reads = 0;
    for (uint64_t k = 0; k < runs; ++k) {
      uint64_t extra;
      if (!rd.Count(UINT32_MAX - 1u, &extra, "run too long")) return false;
      reads += static_cast<int64_t>(extra) + 1;
      if (keep) out->streams[s].counts.push_back(static_cast<uint32_t>(extra + 1));
    }
    if (keep) {
      std::vector<int32_t>& values = out->streams[s].values;
      values.resize(columns.size());
      for (uint64_t k = 0; k < runs; ++k) {
        for (int c = 0; c < width; ++c) values[k * width + c] = columns[c * runs + k];
      }
    }
    if (s == kStreamRenders && reads != h.updates)
      return rd.Bad("render counts do not match the update count");
  }

  if (!rd.Count(kMaxEvents, &n, "too many events")) return false;
  int64_t update = 0;
  for (uint64_t i = 0; i < n; ++i) {
    Event e;
    uint64_t step;
    uint8_t kind;
    if (!rd.Count(kMaxUpdates, &step, "an event lies outside the game") || !rd.Byte(&kind))
      return false;
    update += static_cast<int64_t>(step);
    e.update = update;
    e.during = kind & kDuringBit;
    kind = static_cast<uint8_t>(kind & ~kDuringBit);
    e.kind = static_cast<EventKind>(kind);
    if (kind < kEventKey || kind > kEventResume) return rd.Bad("unknown event kind");
    if (e.kind != kEventSuspend && e.kind != kEventResume) {
      uint8_t a;
      int64_t b;
      if (!rd.Byte(&a) || !rd.S(&b)) return false;
      if (b < INT32_MIN || b > INT32_MAX) return rd.Bad("event value out of range");
      e.a = a;
      e.b = static_cast<int32_t>(b);
      if (HasPosition(e.kind) && (!rd.Float(&e.x) || !rd.Float(&e.y))) return false;
      if (e.kind == kEventMotion && !rd.Float(&e.z)) return false;
    }
    if (const char* problem = EventProblem(e, h.updates)) return rd.Bad(problem);
    if (keep) out->events.push_back(e);
  }
  if (const char* problem = src.EndProblem()) return rd.Bad(problem);
  return true;
}

// [SECTION] The file

bool Read(std::span<const uint8_t> bytes, Replay* out, bool keep, std::string* reason) {
  if (bytes.size() > kMaxFileBytes) {
    *reason = "larger than 256 KiB";
    return false;
  }
  if (bytes.size() < kHeadBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    *reason = bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0
                  ? "truncated"
                  : "not a replay";
    return false;
  }
  const uint8_t* head = bytes.data();
  const int format = static_cast<int>(GetLe(head + 4, 2));
  if (format != kFormat) {
    *reason = "unsupported format " + std::to_string(format);
    return false;
  }
  const uint8_t flags = head[6];
  const size_t stored = GetLe(head + 8, 4), raw = GetLe(head + 12, 4);
  if ((flags & ~kFlagDeflated) != 0 || head[7] != 0) {
    *reason = "unknown flags";
    return false;
  }
  if (stored > bytes.size() - kHeadBytes) {
    *reason = "truncated";
    return false;
  }
  if (stored < bytes.size() - kHeadBytes) {
    *reason = "bytes after the body";
    return false;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, head, 16);
  crc = crc32(crc, head + kHeadBytes, static_cast<uInt>(stored));
  if (crc != GetLe(head + 16, 4)) {
    *reason = "checksum mismatch";
    return false;
  }
  const bool deflated = flags & kFlagDeflated;
  if (raw > kMaxBodyBytes || (!deflated && raw != stored)) {
    *reason = "bad body length";
    return false;
  }
  Source source(bytes.subspan(kHeadBytes), deflated, raw);
  if (!source.Start(reason)) return false;
  Reader reader(&source);
  if (!ReadBody(reader, source, out, keep)) {
    *reason = reader.reason();
    return false;
  }
  out->head.format = format;
  return true;
}

}  // namespace

void AppendRead(Runs& runs, int width, const int32_t* value, uint32_t count) {
  const size_t n = runs.counts.size();
  if (n > 0 && runs.counts[n - 1] <= UINT32_MAX - count &&
      std::equal(value, value + width, runs.values.end() - width)) {
    runs.counts[n - 1] += count;
    return;
  }
  runs.values.insert(runs.values.end(), value, value + width);
  runs.counts.push_back(count);
}

bool Encode(const Replay& replay, bool deflate, std::vector<uint8_t>* out, std::string* reason) {
  try {
    if (const char* problem = HeadProblem(replay.head)) {
      *reason = problem;
      return false;
    }
    if (replay.start.size() > kMaxStartValues || replay.events.size() > kMaxEvents) {
      *reason = "too large";
      return false;
    }
    for (int s = 0; s < kStreams; ++s) {
      const Runs& runs = replay.streams[s];
      if (runs.counts.size() > kMaxRuns ||
          runs.values.size() != runs.counts.size() * kStreamWidth[s] ||
          std::find(runs.counts.begin(), runs.counts.end(), 0u) != runs.counts.end()) {
        *reason = "bad stream";
        return false;
      }
    }
    int64_t renders = 0;
    for (const uint32_t c : replay.streams[kStreamRenders].counts) renders += c;
    if (renders != replay.head.updates) {
      *reason = "render counts do not match the update count";
      return false;
    }
    for (const int32_t v : replay.streams[kStreamRenders].values) {
      if (v < 0 || v > kMaxRendersBetween) {
        *reason = "too many renders";
        return false;
      }
    }
    int64_t update = 0;
    for (const Event& e : replay.events) {
      const char* problem = EventProblem(e, replay.head.updates);
      if (!problem && e.update < update) problem = "events out of order";
      if (!problem && HasPosition(e.kind) &&
          !(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)))
        problem = "a position is not a finite number";
      if (problem) {
        *reason = problem;
        return false;
      }
      update = e.update;
    }
    std::vector<uint8_t> body;
    Writer writer(&body);
    WriteBody(replay, writer);
    if (body.size() > kMaxBodyBytes) {
      *reason = "too large";
      return false;
    }
    const size_t raw_size = body.size();
    std::vector<uint8_t> stored;
    if (deflate) {
      uLongf size = compressBound(static_cast<uLong>(body.size()));
      stored.resize(size);
      if (compress2(stored.data(), &size, body.data(), static_cast<uLong>(body.size()),
                    Z_BEST_COMPRESSION) != Z_OK) {
        *reason = "cannot deflate";
        return false;
      }
      stored.resize(size);
    } else {
      stored = std::move(body);
    }
    if (kHeadBytes + stored.size() > kMaxFileBytes) {
      *reason = "larger than 256 KiB";
      return false;
    }
    out->assign(kHeadBytes, 0);
    uint8_t* head = out->data();
    std::memcpy(head, kMagic, sizeof kMagic);
    PutLe(head + 4, kFormat, 2);
    head[6] = deflate ? kFlagDeflated : 0;
    PutLe(head + 8, static_cast<uint32_t>(stored.size()), 4);
    PutLe(head + 12, static_cast<uint32_t>(raw_size), 4);
    out->insert(out->end(), stored.begin(), stored.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out->data(), 16);
    crc = crc32(crc, out->data() + kHeadBytes, static_cast<uInt>(stored.size()));
    PutLe(out->data() + 16, static_cast<uint32_t>(crc), 4);
    return true;
  } catch (const std::bad_alloc&) {
    *reason = "out of memory";
    return false;
  }
}

bool Decode(std::span<const uint8_t> bytes, Replay* out, std::string* reason) {
  try {
    *out = Replay();
    if (Read(bytes, out, true, reason)) return true;
    *out = Replay();
    return false;
  } catch (const std::bad_alloc&) {
    *out = Replay();
    *reason = "out of memory";
    return false;
  }
}

bool Inspect(std::span<const uint8_t> bytes, Summary* out, std::string* reason) {
  try {
    Replay head_only;
    if (!Read(bytes, &head_only, false, reason)) return false;
    *out = head_only.head;
    return true;
  } catch (const std::bad_alloc&) {
    *reason = "out of memory";
    return false;
  }
}

}  // namespace replay
