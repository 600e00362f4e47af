// The boards as the web pages and the API show them: every entry of each board in memory, in
// rank order (score descending, the earlier first, then the identity), so that a rank, a page
// or a player's neighbours cost microseconds at any size. Each service reads the boards once
// and then follows the store's numbered changes, at least twice a second, so that services
// sharing one database agree with it within a second. Players are shown by a public id, a keyed
// hash of their identity (the key kept in the database, the same for every service); the
// identity, which is what lets a request file scores under a player's name, never leaves here.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/log.h"
#include "server/store/store.h"
#include "server/web/ordered_blocks.h"

namespace scores::web {

inline constexpr size_t kPublicIdLength = 16;  // lowercase hexadecimal digits
inline constexpr size_t kAround = 5;           // neighbours shown above and below a player

// One entry as shown.
struct Shown {
  int board = 0;
  int64_t rank = 0;    // 1-based
  std::string player;  // the public id
  std::string name;
  int64_t score = 0;
  int64_t kills = 0;
  int64_t achieved = 0;   // microseconds since 1970 (UTC)
  bool verified = false;  // the score's game was replayed and checked
};

struct BoardView {
  int board = 0;
  int64_t players = 0;
  std::vector<Shown> entries;
};

// A player's place on one board: their entry, and the entries just above and below it.
struct PlayerView {
  Shown entry;
  std::vector<Shown> above;  // best first, up to kAround
  std::vector<Shown> below;  // best first, up to kAround
};

struct RanksOptions {
  int refresh_ms = 500;  // the store's changes are read at least this often; 0: only by Sync()
  LogSink log;           // store errors; none: standard error
};

class Ranks {
 public:
  // Starts reading the boards (on a thread of its own when refresh_ms > 0).
  Ranks(Store& store, RanksOptions options = {});
  ~Ranks();
  Ranks(const Ranks&) = delete;
  Ranks& operator=(const Ranks&) = delete;

  // Every board has been read once; until then the queries below answer nothing.
  bool Ready() const { return ready_.load(); }
  // Brings the boards up to the store's changes now; false when the store failed.
  bool Sync();

  // The first `count` entries of every board, and their numbers of players.
  std::vector<BoardView> Tops(size_t count) const;
  // Entries offset+1 .. offset+limit of `board` (1..kBoards); fewer, or none, past its end.
  BoardView Page(int board, size_t offset, size_t limit) const;
  // The player's place on each board they are on (none for an unknown player).
  std::vector<PlayerView> Player(std::string_view public_id) const;
  // Entries whose name begins with `prefix` (letters in any case), by board and then name,
  // at most `most`.
  std::vector<Shown> Search(std::string_view prefix, size_t most) const;

  // The public id of an identity (for tests and the operator's tools); empty until Ready().
  std::string PublicId(const std::string& identity) const;

  // Which entries are ranked at all: every entry the store keeps, those a replay proved marked
  // as such (the pages show every best, as the game's tables do without --require-verified).
  // The one place where a service that ranks only some would decide it.
  static bool Ranked(const Entry& entry);

 private:
  using Name = std::array<char, 14>;  // up to 13 bytes and the length in the last

  struct Row {
    int64_t score = 0;
    int64_t achieved = 0;
    uint64_t identity = 0;   // the 17 digits as a number: the last tie-break
    uint64_t public_id = 0;  // a keyed hash of the identity
    int64_t kills = 0;
    Name name{};
    bool verified = false;
  };
  struct RowOrder {
    bool operator()(const Row& a, const Row& b) const;
  };
  // The name index: names folded to lower case, then the rank order.
  struct NameKey {
    Name folded{};
    int64_t score = 0;
    int64_t achieved = 0;
    uint64_t identity = 0;
  };
  struct NameOrder {
    bool operator()(const NameKey& a, const NameKey& b) const;
  };
  struct Place {  // where a player's row is
    int64_t score = 0;
    int64_t achieved = 0;
    uint64_t identity = 0;
  };
  struct Board {
    OrderedBlocks<Row, RowOrder> rows;
    OrderedBlocks<NameKey, NameOrder> names;
    std::unordered_map<uint64_t, Place> where;  // by public id
    int64_t change = 0;                         // every change up to this one is in
    bool read = false;
  };
  struct Key {
    uint64_t k0 = 0, k1 = 0;
  };

  static NameKey NameKeyOf(const Row& row);
  static Row RowAt(const Place& place);  // a row to find the one at `place` with

  void Run();
  void SyncLocked();  // with sync_mutex_ held; throws StoreError
  void ReadWhole(int board);
  bool Follow(int board, int64_t through);
  void Put(Board& board, const std::string& identity, const Entry* entry) const;
  bool MakeRow(const Entry& entry, Row* row) const;
  uint64_t Hash(uint64_t identity) const;
  Shown Show(int board, size_t place, const Row& row) const;
  void Log(const std::string& text) const;

  Store& store_;
  const RanksOptions options_;

  std::mutex sync_mutex_;  // one reading of the store at a time
  Key key_;                // read once, then constant
  std::atomic<bool> keyed_{false};
  std::array<int64_t, kBoards> forgotten_{};  // each board's changes up to this one are forgotten

  mutable std::shared_mutex data_mutex_;  // the boards: shared by queries, whole by changes
  std::array<Board, kBoards> boards_;
  std::atomic<bool> ready_{false};

  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace scores::web
