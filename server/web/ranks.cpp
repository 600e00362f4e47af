// The boards in memory, following the store; see ranks.h.
#include "server/web/ranks.h"

#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>

namespace scores::web {

namespace {

// A service this far behind a board's changes reads the board whole again; the store keeps
// this many of each board's latest changes for the services that follow it.
constexpr int64_t kKeptChanges = 100000;
constexpr int kChangesAtOnce = 10000;   // read from the store in one statement
constexpr size_t kChangesLocked = 256;  // applied under one hold of the lock
constexpr int kForgetAtOnce = 10000;    // old changes forgotten in one write, at most
constexpr size_t kKeyBytes = 16;
constexpr int kBackgroundNice = 10;  // the following thread's nice value

// SipHash-2-4: a keyed hash whose output tells nothing of its input without the key.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

uint64_t SipHash(uint64_t k0, uint64_t k1, std::string_view in) {
  uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  auto round = [&] {
    v0 += v1, v1 = Rotl(v1, 13), v1 ^= v0, v0 = Rotl(v0, 32);
    v2 += v3, v3 = Rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = Rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = Rotl(v1, 17), v1 ^= v2, v2 = Rotl(v2, 32);
  };
  const size_t whole = in.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    for (int j = 7; j >= 0; --j)
      m = (m << 8) | static_cast<uint8_t>(in[i + static_cast<size_t>(j)]);
    v3 ^= m;
    round(), round();
    v0 ^= m;
  }
  uint64_t last = static_cast<uint64_t>(in.size() & 0xff) << 56;
  for (size_t i = whole; i < in.size(); ++i) {
    last |= static_cast<uint64_t>(static_cast<uint8_t>(in[i])) << (8 * (i - whole));
  }
  v3 ^= last;
  round(), round();
  v0 ^= last;
  v2 ^= 0xff;
  round(), round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string Hex(uint64_t value) {
  char text[kPublicIdLength + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool ReadHex(std::string_view text, uint64_t* value) {
  uint64_t v = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (digit < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

// A 17-digit identity as a number (their order is the text's); false for anything else.
bool ReadIdentity(std::string_view text, uint64_t* value) {
  if (text.size() != kIdentityLength) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

std::string IdentityText(uint64_t identity) {
  char text[kIdentityLength + 1];
  std::snprintf(text, sizeof text, "%017llu", static_cast<unsigned long long>(identity));
  return text;
}

std::string FreshKey() {
  unsigned char bytes[kKeyBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) throw StoreError("no random bytes for the player ids' key");
    got += static_cast<size_t>(n);
  }
  std::string hex;
  for (const unsigned char b : bytes) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Ranks::NameKey Ranks::NameKeyOf(const Row& row) {
  NameKey key;
  std::transform(row.name.begin(), row.name.end() - 1, key.folded.begin(), Fold);
  key.folded.back() = row.name.back();
  key.score = row.score;
  key.achieved = row.achieved;
  key.identity = row.identity;
  return key;
}

Ranks::Row Ranks::RowAt(const Place& place) {
  Row row;
  row.score = place.score;
  row.achieved = place.achieved;
  row.identity = place.identity;
  return row;
}

bool Ranks::RowOrder::operator()(const Row& a, const Row& b) const {
  return std::tuple(b.score, a.achieved, a.identity) < std::tuple(a.score, b.achieved, b.identity);
}

bool Ranks::NameOrder::operator()(const NameKey& a, const NameKey& b) const {
  return std::tuple(a.folded, b.score, a.achieved, a.identity) <
         std::tuple(b.folded, a.score, b.achieved, b.identity);
}

bool Ranks::Ranked(const Entry&) { return true; }

Ranks::Ranks(Store& store, RanksOptions options) : store_(store), options_(std::move(options)) {
  if (options_.refresh_ms > 0) thread_ = std::thread([this] { Run(); });
}

Ranks::~Ranks() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Ranks::Run() {
  // Reading a board whole (seconds at a million players) and following it are background
  // work: this thread alone runs at a lower priority, so that on a busy machine the game's
  // exchange goes first and the pages follow a little later.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
  std::unique_lock lock(stop_mutex_);
  do {
    lock.unlock();
    Sync();
    lock.lock();
  } while (!stop_.wait_for(lock, std::chrono::milliseconds(options_.refresh_ms),
                           [this] { return stopping_; }));
}

bool Ranks::Sync() {
  std::lock_guard lock(sync_mutex_);
  try {
    SyncLocked();
    return true;
  } catch (const StoreError& e) {
    Log(std::string("reading the boards for the web pages: ") + e.what());
    return false;
  }
}

void Ranks::SyncLocked() {
  if (!keyed_) {
    const std::string key = store_.SharedKey(FreshKey());
    if (key.size() != 2 * kKeyBytes || !ReadHex(std::string_view(key).substr(0, 16), &key_.k0) ||
        !ReadHex(std::string_view(key).substr(16), &key_.k1)) {
      throw StoreError("the stored key of the player ids is not 32 hexadecimal digits");
    }
    keyed_ = true;
  }
  const std::vector<int64_t> numbers = store_.ChangeNumbers();
  for (int b = 1; b <= kBoards; ++b) {
    const auto i = static_cast<size_t>(b - 1);
    const int64_t through = i < numbers.size() ? numbers[i] : 0;
    const Board& board = boards_[i];  // only this thread changes the boards
    // A board read whole when never read, when too far behind, or when its numbers went back
    // (the database was restored from a copy, say).
    if (!board.read || through < board.change || through - board.change > kKeptChanges ||
        !Follow(b, through)) {
      ReadWhole(b);
    }
  }
  ready_ = true;
  // The store keeps the latest kKeptChanges of each board: older ones go a bounded number at a
  // time, so that no write holds the database long (every service does this; the first to
  // come finds them, the others nothing).
  for (int b = 1; b <= kBoards; ++b) {
    const auto i = static_cast<size_t>(b - 1);
    const int64_t through = i < numbers.size() ? numbers[i] - kKeptChanges : 0;
    if (through <= forgotten_[i]) continue;
    if (store_.ForgetChanges(b, through, kForgetAtOnce) < kForgetAtOnce) forgotten_[i] = through;
  }
}

void Ranks::ReadWhole(int b) {
  Board fresh;
  std::vector<NameKey> names;
  fresh.change = store_.ReadBoard(b, [&](Entry&& entry) {
    Row row;
    if (!MakeRow(entry, &row)) return;
    fresh.rows.Append(row);
    fresh.where[row.public_id] = {row.score, row.achieved, row.identity};
    names.push_back(NameKeyOf(row));
  });
  std::sort(names.begin(), names.end(), NameOrder{});
  for (NameKey& key : names) fresh.names.Append(key);
  fresh.read = true;
  std::unique_lock lock(data_mutex_);
  std::swap(boards_[static_cast<size_t>(b - 1)], fresh);
}

// Applies the board's changes up to `through`; false when they cannot be followed (some were
// forgotten already), and the board must be read whole.
bool Ranks::Follow(int b, int64_t through) {
  Board& board = boards_[static_cast<size_t>(b - 1)];
  while (board.change < through) {
    const std::vector<BoardChange> changes = store_.Changes(b, board.change, kChangesAtOnce);
    // The change numbers are committed in order, with their rows: none where some should be
    // means they were forgotten meanwhile.
    if (changes.empty()) return false;
    if (changes.front().number != board.change + 1) return false;
    // A few at a time, so that no query waits long for the lock.
    for (size_t at = 0; at < changes.size(); at += kChangesLocked) {
      std::unique_lock lock(data_mutex_);
      for (size_t i = at; i < std::min(changes.size(), at + kChangesLocked); ++i) {
        Put(board, changes[i].player, changes[i].entry ? &*changes[i].entry : nullptr);
        board.change = changes[i].number;
      }
    }
  }
  return true;
}

// Makes the player's entry on `board` the one given, or removes it (entry null). With the data
// lock held whole.
void Ranks::Put(Board& board, const std::string& identity, const Entry* entry) const {
  uint64_t id = 0;
  if (!ReadIdentity(identity, &id)) return;
  const uint64_t public_id = Hash(id);
  if (const auto it = board.where.find(public_id); it != board.where.end()) {
    const Row old = RowAt(it->second);
    const size_t place = board.rows.PlaceOf(old);
    if (place != board.rows.kNone) {
      board.names.Erase(NameKeyOf(board.rows.At(place)));
      board.rows.Erase(old);
    }
    board.where.erase(it);
  }
  Row row;
  if (!entry || !MakeRow(*entry, &row)) return;
  board.rows.Insert(row);
  board.names.Insert(NameKeyOf(row));
  board.where[public_id] = {row.score, row.achieved, row.identity};
}

bool Ranks::MakeRow(const Entry& entry, Row* row) const {
  if (!Ranked(entry) || !ReadIdentity(entry.player, &row->identity)) return false;
  row->public_id = Hash(row->identity);
  row->score = entry.score;
  row->achieved = entry.achieved;
  row->kills = entry.kills;
  // Names the service stores are at most 13 bytes; a longer one put in by hand is cut.
  const size_t n = std::min(entry.name.size(), row->name.size() - 1);
  std::copy_n(entry.name.begin(), n, row->name.begin());
  row->name.back() = static_cast<char>(n);
  row->verified = entry.verified;
  return true;
}

uint64_t Ranks::Hash(uint64_t identity) const {
  return SipHash(key_.k0, key_.k1, IdentityText(identity));
}

std::string Ranks::PublicId(const std::string& identity) const {
  uint64_t id = 0;
  if (!keyed_ || !ReadIdentity(identity, &id)) return {};
  return Hex(Hash(id));
}

Shown Ranks::Show(int board, size_t place, const Row& row) const {
  Shown s;
  s.board = board;
  s.rank = static_cast<int64_t>(place) + 1;
  s.player = Hex(row.public_id);
  s.name.assign(row.name.data(), static_cast<size_t>(row.name.back()));
  s.score = row.score;
  s.kills = row.kills;
  s.achieved = row.achieved;
  s.verified = row.verified;
  return s;
}

std::vector<BoardView> Ranks::Tops(size_t count) const {
  std::vector<BoardView> views;
  for (int b = 1; b <= kBoards; ++b) views.push_back(Page(b, 0, count));
  return views;
}

BoardView Ranks::Page(int b, size_t offset, size_t limit) const {
  BoardView view;
  view.board = b;
  if (b < 1 || b > kBoards) return view;
  std::shared_lock lock(data_mutex_);
  const Board& board = boards_[static_cast<size_t>(b - 1)];
  view.players = static_cast<int64_t>(board.rows.size());
  board.rows.ForEach(offset, limit, [&](size_t place, const Row& row) {
    view.entries.push_back(Show(b, place, row));
  });
  return view;
}

std::vector<PlayerView> Ranks::Player(std::string_view public_id) const {
  std::vector<PlayerView> views;
  uint64_t id = 0;
  if (public_id.size() != kPublicIdLength || !ReadHex(public_id, &id)) return views;
  std::shared_lock lock(data_mutex_);
  for (int b = 1; b <= kBoards; ++b) {
    const Board& board = boards_[static_cast<size_t>(b - 1)];
    const auto it = board.where.find(id);
    if (it == board.where.end()) continue;
    const size_t place = board.rows.PlaceOf(RowAt(it->second));
    if (place == board.rows.kNone) continue;
    PlayerView& view = views.emplace_back();
    const size_t first = place >= kAround ? place - kAround : 0;
    board.rows.ForEach(first, place - first + kAround + 1, [&](size_t at, const Row& row) {
      Shown shown = Show(b, at, row);
      if (at < place) {
        view.above.push_back(std::move(shown));
      } else if (at == place) {
        view.entry = std::move(shown);
      } else {
        view.below.push_back(std::move(shown));
      }
    });
  }
  return views;
}

std::vector<Shown> Ranks::Search(std::string_view prefix, size_t most) const {
  std::vector<Shown> found;
  if (prefix.empty() || prefix.size() >= sizeof(Name)) return found;
  NameKey from;
  std::transform(prefix.begin(), prefix.end(), from.folded.begin(), Fold);
  from.folded.back() = 0;  // before every name of the prefix's letters, whatever their length
  from.score = std::numeric_limits<int64_t>::max();
  from.achieved = std::numeric_limits<int64_t>::min();
  std::shared_lock lock(data_mutex_);
  for (int b = 1; b <= kBoards && found.size() < most; ++b) {
    const Board& board = boards_[static_cast<size_t>(b - 1)];
    bool more = true;
    board.names.ForEach(
        board.names.LowerBound(from), most - found.size(), [&](size_t, const NameKey& key) {
          if (!more) return;
          const auto length = static_cast<size_t>(key.folded.back());
          if (length < prefix.size() ||
              !std::equal(prefix.begin(), prefix.end(), key.folded.begin(),
                          [](char a, char f) { return Fold(a) == f; })) {
            more = false;
            return;
          }
          const size_t place = board.rows.PlaceOf(RowAt({key.score, key.achieved, key.identity}));
          if (place != board.rows.kNone) {
            found.push_back(Show(b, place, board.rows.At(place)));
          }
        });
  }
  return found;
}

void Ranks::Log(const std::string& text) const {
  const std::string line = UtcNow() + " slingward-scores: " + EscapeText(text);
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace scores::web
