// The embedded store: one SQLite file in WAL mode, so that readers never wait for the writer.
// Each thread borrows a connection of its own from a pool, with its statements prepared once.
// A thread of the store's own keeps the write-ahead log small, and the file is watched so that
// a file removed or replaced under the running service is noticed rather than written in vain.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "server/store/compress.h"
#include "server/store/pool.h"
#include "server/store/store.h"
#include "server/store/store_tuning.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBusyTimeoutMs = 5000;  // how long a writer waits for another's transaction
// A commit that leaves the log this many pages long (4 KiB each) has the store's checkpoint
// thread copy it back into the file, so that the group behind that commit does not wait for
// the copy: at a million players, where each new score writes a page of its own to the log,
// that gave 15 % more submissions a second and under a third of the p99 latency.
constexpr int kCheckpointPages = 500;
// The log starts over only when a writer finds it wholly copied, which a checkpoint beside a
// steady stream of writes never leaves it, and writers committing beside each other
// (submissions not grouped, or other processes on the file) can keep any checkpoint from
// completing. Past this length the committing writer itself waits (up to the busy timeout,
// holding the others off) until the log is whole in the file, and the next commit starts it
// over: the log stays under 6 MiB. Most of it the checkpoint thread has copied already.
constexpr int kForceCheckpointPages = 3 * kCheckpointPages;
// Bytes the log file is cut back to when it starts over after a checkpoint.
constexpr int64_t kJournalSizeLimit = 16 << 20;
// The background checkpoint waits this long for readers before it tries again later; it holds
// the write lock while it waits.
constexpr int kCheckpointBusyMs = 100;

static_assert(kBoards == 3, "the schema makes one count row per board, 1..3");

// Version 1: each player's best score per board.
constexpr const char* kVersion1 = R"(
CREATE TABLE best (
  player   TEXT    NOT NULL,  -- the player's 17-digit identity
  board    INTEGER NOT NULL,  -- 1..3
  name     TEXT    NOT NULL,  -- the name sent with this score
  score    INTEGER NOT NULL,
  kills    INTEGER NOT NULL,
  achieved INTEGER NOT NULL,  -- when the score was first sent, microseconds since 1970
  PRIMARY KEY (player, board)
);
CREATE INDEX best_rank ON best (board, score DESC, achieved, player);
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (1);
)";

// Version 2: each board's number of players kept as data, counted once here and then kept by
// triggers on every insert and removal, whatever makes them; and the banned identities.
constexpr const char* kVersion2 = R"(
CREATE TABLE board_count (
  board   INTEGER PRIMARY KEY,  -- 1..3
  players INTEGER NOT NULL      -- rows of best on this board
);
INSERT INTO board_count (board, players)
  SELECT b.board, (SELECT count(*) FROM best WHERE best.board = b.board)
  FROM (SELECT 1 AS board UNION ALL SELECT 2 UNION ALL SELECT 3) AS b;
CREATE TRIGGER best_added AFTER INSERT ON best BEGIN
  UPDATE board_count SET players = players + 1 WHERE board = NEW.board;
END;
CREATE TRIGGER best_removed AFTER DELETE ON best BEGIN
  UPDATE board_count SET players = players - 1 WHERE board = OLD.board;
END;
CREATE TABLE banned (
  player TEXT    PRIMARY KEY,  -- a 17-digit identity whose submissions are refused
  since  INTEGER NOT NULL      -- when it was banned, microseconds since 1970
);
UPDATE schema_version SET version = 2;
)";

// Version 3: every insert, improvement and removal of an entry numbered per board (the count
// row keeps the last number) and noted with its player, so that services keeping the ranks in
// memory follow the board; and the key the public player ids are made with.
constexpr const char* kVersion3Changes = R"(
ALTER TABLE board_count ADD COLUMN changes INTEGER NOT NULL DEFAULT 0;
CREATE TABLE best_change (
  board     INTEGER NOT NULL,  -- 1..3
  change_no INTEGER NOT NULL,  -- the board's change number, from 1
  player    TEXT    NOT NULL,  -- whose entry was inserted, improved or removed
  PRIMARY KEY (board, change_no)
) WITHOUT ROWID;
CREATE TRIGGER best_change_added AFTER INSERT ON best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = NEW.board;
  INSERT INTO best_change SELECT NEW.board, changes, NEW.player FROM board_count
    WHERE board = NEW.board;
END;
CREATE TRIGGER best_change_updated AFTER UPDATE ON best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = NEW.board;
  INSERT INTO best_change SELECT NEW.board, changes, NEW.player FROM board_count
    WHERE board = NEW.board;
END;
CREATE TRIGGER best_change_removed AFTER DELETE ON best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = OLD.board;
  INSERT INTO best_change SELECT OLD.board, changes, OLD.player FROM board_count
    WHERE board = OLD.board;
END;
CREATE TABLE shared_key (
  name  TEXT PRIMARY KEY,  -- what the key is for
  value TEXT NOT NULL
);
)";

// Version 3: replays and what they prove. Each player's best per board that the verifier
// proved, with the replay that proves it; the number of players with one per board, kept by
// triggers as the players are; and the replays waiting for their verification, each marked
// with the time a service took it (0: not taken).
constexpr const char* kVersion3Verify = R"(
CREATE TABLE verified_best (
  player      TEXT    NOT NULL,
  board       INTEGER NOT NULL,
  name        TEXT    NOT NULL,  -- the name in the replay
  score       INTEGER NOT NULL,
  kills       INTEGER NOT NULL,
  achieved    INTEGER NOT NULL,  -- the best's time when it was sent before, else the proof's
  replay      BLOB    NOT NULL,  -- the replay as uploaded, deflated
  replay_size INTEGER NOT NULL,  -- its bytes before deflating
  verified    INTEGER NOT NULL,  -- when it was proved, microseconds since 1970
  PRIMARY KEY (player, board)
);
CREATE INDEX verified_rank ON verified_best (board, score DESC, achieved, player);
ALTER TABLE board_count ADD COLUMN verified_players INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER verified_added AFTER INSERT ON verified_best BEGIN
  UPDATE board_count SET verified_players = verified_players + 1 WHERE board = NEW.board;
END;
CREATE TRIGGER verified_removed AFTER DELETE ON verified_best BEGIN
  UPDATE board_count SET verified_players = verified_players - 1 WHERE board = OLD.board;
END;
CREATE TABLE verify_queue (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  player  TEXT    NOT NULL,
  board   INTEGER NOT NULL,
  score   INTEGER NOT NULL,  -- the score the replay claims
  address TEXT    NOT NULL,  -- the client that uploaded it
  bytes   BLOB    NOT NULL,
  queued  INTEGER NOT NULL,
  claimed INTEGER NOT NULL DEFAULT 0
);
-- A proof changes how its player's entry shows (its mark): a change of the board as well.
CREATE TRIGGER verified_change_added AFTER INSERT ON verified_best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = NEW.board;
  INSERT INTO best_change SELECT NEW.board, changes, NEW.player FROM board_count
    WHERE board = NEW.board;
END;
CREATE TRIGGER verified_change_updated AFTER UPDATE ON verified_best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = NEW.board;
  INSERT INTO best_change SELECT NEW.board, changes, NEW.player FROM board_count
    WHERE board = NEW.board;
END;
CREATE TRIGGER verified_change_removed AFTER DELETE ON verified_best BEGIN
  UPDATE board_count SET changes = changes + 1 WHERE board = OLD.board;
  INSERT INTO best_change SELECT OLD.board, changes, OLD.player FROM board_count
    WHERE board = OLD.board;
END;
UPDATE schema_version SET version = 3;
)";

// A replay taken for verification longer ago than this was left by a service that ended
// midway: it is taken again.
constexpr int64_t kClaimStaleMicros = 600 * 1000000LL;

// The rank order everywhere: score descending, the earlier first, then the identity.
#define KX_RANKED "ORDER BY score DESC, achieved, player"
// Whether a replay proved the best of the row `t` (of `best`): its verified best is that score.
#define KX_PROVED(t)                                                                     \
  "EXISTS (SELECT 1 FROM verified_best v WHERE v.player = " t ".player AND v.board = " t \
  ".board AND v.score = " t ".score)"

constexpr const char* kUpsert = R"(
INSERT INTO best (player, board, name, score, kills, achieved) VALUES (?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved
  WHERE excluded.score > best.score)";
constexpr const char* kIsBanned = "SELECT 1 FROM banned WHERE player = ?1";
constexpr const char* kStored = "SELECT score FROM best WHERE player = ?1 AND board = ?2";
constexpr const char* kPlace =
    "SELECT score, achieved, player FROM best WHERE board = ?1 " KX_RANKED " LIMIT 1 OFFSET ?2";
constexpr const char* kTop =
    "SELECT name, score, kills FROM best WHERE board = ?1 " KX_RANKED " LIMIT ?2";
constexpr const char* kCounts = "SELECT board, players FROM board_count";
constexpr const char* kList =
    "SELECT b.player, b.name, b.score, b.kills, b.achieved, "
    "       coalesce(v.score >= b.score, 0) FROM best AS b "
    "LEFT JOIN verified_best AS v ON v.player = b.player AND v.board = b.board "
    "WHERE b.board = ?1 ORDER BY b.score DESC, b.achieved, b.player LIMIT ?2";
constexpr const char* kRemove = "DELETE FROM best WHERE player = ?1 AND (?2 = 0 OR board = ?2)";
constexpr const char* kBan =
    "INSERT INTO banned (player, since) VALUES (?1, ?2) ON CONFLICT (player) DO NOTHING";

constexpr const char* kReadBoard = "SELECT player, name, score, kills, achieved, " KX_PROVED(
    "best") " FROM best WHERE board = ?1 " KX_RANKED;
constexpr const char* kChangeNumber = "SELECT changes FROM board_count WHERE board = ?1";
constexpr const char* kChangeNumbers = "SELECT board, changes FROM board_count";
constexpr const char* kChanges =
    "SELECT c.change_no, c.player, b.name, b.score, b.kills, b.achieved, b.player IS NOT NULL, "
    KX_PROVED("b") " FROM best_change c LEFT JOIN best b ON b.player = c.player AND b.board = c.board "
    "WHERE c.board = ?1 AND c.change_no > ?2 ORDER BY c.change_no LIMIT ?3";
constexpr const char* kForgetChanges =
    "DELETE FROM best_change WHERE board = ?1 AND change_no IN (SELECT change_no FROM best_change "
    "WHERE board = ?1 AND change_no <= ?2 ORDER BY change_no LIMIT ?3)";
constexpr const char* kStoreKey =
    "INSERT INTO shared_key (name, value) VALUES ('player_ids', ?1) ON CONFLICT (name) DO NOTHING";
constexpr const char* kSharedKey = "SELECT value FROM shared_key WHERE name = 'player_ids'";
constexpr const char* kVerifiedTop =
    "SELECT name, score, kills FROM verified_best WHERE board = ?1 " KX_RANKED " LIMIT ?2";
constexpr const char* kVerifiedCounts = "SELECT board, verified_players FROM board_count";
constexpr const char* kQueueCounts =
    "SELECT count(*), coalesce(sum(player = ?1), 0), coalesce(sum(address = ?2), 0) "
    "FROM verify_queue";
constexpr const char* kQueued =
    "SELECT 1 FROM verify_queue WHERE player = ?1 AND board = ?2 AND bytes = ?3";
constexpr const char* kVerifiedScore =
    "SELECT score FROM verified_best WHERE player = ?1 AND board = ?2";
constexpr const char* kEnqueue =
    "INSERT INTO verify_queue (player, board, score, address, bytes, queued) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kNextQueued =
    "SELECT id, player, board, score, address, bytes FROM verify_queue "
    "WHERE claimed < ?1 ORDER BY id LIMIT 1";
constexpr const char* kClaim = "UPDATE verify_queue SET claimed = ?2 WHERE id = ?1";
constexpr const char* kUnqueue = "DELETE FROM verify_queue WHERE id = ?1 AND claimed = ?2";
constexpr const char* kProve = R"(
INSERT INTO verified_best (player, board, name, score, kills, achieved, replay, replay_size,
                           verified)
VALUES (?1, ?2, ?3, ?4, ?5,
        coalesce((SELECT achieved FROM best WHERE player = ?1 AND board = ?2 AND score = ?4), ?6),
        ?7, ?8, ?6)
ON CONFLICT (player, board) DO UPDATE
  SET name = excluded.name, score = excluded.score, kills = excluded.kills,
      achieved = excluded.achieved, replay = excluded.replay,
      replay_size = excluded.replay_size, verified = excluded.verified
  WHERE excluded.score > verified_best.score)";
constexpr const char* kReplay =
    "SELECT replay, replay_size FROM verified_best WHERE player = ?1 AND board = ?2";
constexpr const char* kRemoveVerified =
    "DELETE FROM verified_best WHERE player = ?1 AND (?2 = 0 OR board = ?2)";
constexpr const char* kUnqueuePlayer = "DELETE FROM verify_queue WHERE player = ?1";

#undef KX_RANKED
#undef KX_PROVED

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // the GNU form: returns the text
}

[[noreturn]] void Fail(sqlite3* db) {
  throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
}

// A prepared statement. Run() binds its values and returns a Query that reads the rows and
// resets the statement when it goes: a statement left stepped keeps its read open past
// COMMIT, and the connection's next write then fails on its stale snapshot.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) Fail(db);
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(Statement&& o) noexcept
      : db_(std::exchange(o.db_, nullptr)), s_(std::exchange(o.s_, nullptr)) {}
  Statement& operator=(Statement&& o) noexcept {
    std::swap(db_, o.db_);
    std::swap(s_, o.s_);
    return *this;
  }

  class Query {
   public:
    explicit Query(Statement& s) : s_(s) {}
    ~Query() {
      sqlite3_reset(s_.s_);
      sqlite3_clear_bindings(s_.s_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // True for a row, false when done; throws on an error.
    bool Next() {
      const int rc = sqlite3_step(s_.s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      Fail(s_.db_);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(s_.s_, column); }
    std::vector<uint8_t> Blob(int column) const {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s_.s_, column));
      return data ? std::vector<uint8_t>(
                        data, data + static_cast<size_t>(sqlite3_column_bytes(s_.s_, column)))
                  : std::vector<uint8_t>();
    }
    std::string Text(int column) const {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_.s_, column));
      return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s_.s_, column)))
                  : std::string();
    }

   private:
    Statement& s_;
  };

  template <typename... Values>
  Query Run(const Values&... values) {
    sqlite3_reset(s_);
    int column = 0;
    (Bind(++column, values), ...);
    return Query(*this);
  }

 private:
  void Bind(int column, int64_t value) { sqlite3_bind_int64(s_, column, value); }
  void Bind(int column, int value) { sqlite3_bind_int64(s_, column, value); }
  void Bind(int column, const std::string& value) {
    sqlite3_bind_text(s_, column, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void Bind(int column, const std::vector<uint8_t>& value) {
    sqlite3_bind_blob(s_, column, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* s_ = nullptr;
};

// The file a store opened, known by device and inode, against what its path names now. A file
// removed or replaced (restored from a copy, say) takes every later write into a file nobody
// will read, and the old connections share the log's name with the new file: once lost, the
// store writes, checkpoints and removes nothing there.
class FileWatch {
 public:
  explicit FileWatch(const std::string& path) : path_(Absolute(path)) {
    if (stat(path_.c_str(), &opened_) != 0) {
      const int error = errno;
      throw StoreError("cannot find " + path_ + " after opening it: " + ErrnoText(error));
    }
  }

  // Empty while the path names the opened file, readable and writable; otherwise why not.
  std::string Lost() const {
    struct stat now {};
    if (stat(path_.c_str(), &now) != 0) {
      const int error = errno;
      if (error == ENOENT) return "the database file " + path_ + " was removed";
      return "the database file " + path_ + " cannot be examined: " + ErrnoText(error);
    }
    if (now.st_dev != opened_.st_dev || now.st_ino != opened_.st_ino) {
      return "the database file " + path_ + " was replaced by another file";
    }
    if (access(path_.c_str(), R_OK | W_OK) != 0) {
      const int error = errno;
      return "the database file " + path_ +
             " can no longer be read and written: " + ErrnoText(error);
    }
    return {};
  }

  // Known from where the store opened it, whatever the working folder becomes.
  static std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
  }

  // A connection closed on a lost file leaves the log as it is: closing the last connection
  // would otherwise checkpoint it and delete it by its name, now the new file's log.
  void Closing(sqlite3* db) const {
    if (!Lost().empty()) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }

 private:
  const std::string path_;
  struct stat opened_ {};
};

// Keeps the write-ahead log small. Every commit reports the log's length here; a long log is
// checkpointed at once by the committing writer (PASSIVE: it waits for no one; a very long
// one RESTART: it waits for the others), and once
// no write has come for a while this thread checkpoints the log whole and cuts it to nothing
// (TRUNCATE). The file's size after the log starts over is also capped by journal_size_limit.
class Checkpointer {
 public:
  Checkpointer(const std::string& path, const FileWatch& watch, std::chrono::milliseconds idle)
      : watch_(watch), idle_(idle) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      const std::string why = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, kCheckpointBusyMs);
    // A connection that has read nothing yet does not know the file is in WAL mode, and its
    // checkpoints would do nothing.
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { Run(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    watch_.Closing(db_);
    sqlite3_close(db_);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Installed on every connection of the store (sqlite3_wal_hook, which also turns SQLite's
  // own automatic checkpoint off there): called after each commit with the log's length.
  static int Committed(void* self, sqlite3* db, const char* /*schema*/, int pages) {
    auto* me = static_cast<Checkpointer*>(self);
    if (pages >= kForceCheckpointPages) {
      // After the checkpoint thread's copy, if one runs: SQLite refuses a second at once.
      std::lock_guard copying(me->copying_);
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    }
    bool wake = false;
    {
      std::lock_guard lock(me->mutex_);
      me->last_write_ = Clock::now();
      me->written_ = true;
      if (pages >= kCheckpointPages && pages < kForceCheckpointPages && !me->wanted_) {
        me->wanted_ = wake = true;
      }
    }
    if (wake) me->wake_.notify_all();
    return SQLITE_OK;
  }

 private:
  void Run() {
    const auto tick = std::clamp<Clock::duration>(idle_ / 4, std::chrono::milliseconds(10),
                                                  std::chrono::seconds(1));
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, tick, [this] { return stop_ || wanted_; });
      // A log grown past kCheckpointPages is copied back here, off the committing thread,
      // so that the group behind the commit that grew it does not wait for the copy.
      if (wanted_ && !stop_) {
        wanted_ = false;
        if (!watch_.Lost().empty()) break;  // the store is done with this file
        lock.unlock();
        {
          std::lock_guard copying(copying_);
          sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        lock.lock();
        continue;
      }
      if (stop_ || !written_ || Clock::now() - last_write_ < idle_) continue;
      if (!watch_.Lost().empty()) break;  // the store is done with this file
      written_ = false;
      lock.unlock();
      int rc;
      {
        std::lock_guard copying(copying_);
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      }
      lock.lock();
      // One that met a reader (or failed) is tried again at the next tick.
      if (rc != SQLITE_OK) written_ = true;
    }
  }

  const FileWatch& watch_;
  const std::chrono::milliseconds idle_;
  sqlite3* db_ = nullptr;  // a connection of its own
  std::mutex mutex_;
  std::condition_variable wake_;
  std::mutex copying_;  // held by whichever of this store's checkpoints runs
  bool stop_ = false;
  bool written_ = false;  // written to since the last truncation
  bool wanted_ = false;   // a commit left the log longer than kCheckpointPages
  Clock::time_point last_write_;
  std::thread thread_;
};

class Connection {
 public:
  explicit Connection(const std::string& path) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      Exec("PRAGMA journal_mode = WAL");
      Exec("PRAGMA synchronous = NORMAL");  // in WAL mode: durable at each checkpoint, never torn
      Exec(("PRAGMA journal_size_limit = " + std::to_string(kJournalSizeLimit)).c_str());
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  // Closed once its statements, members destroyed after this, are finalized.
  ~Connection() {
    if (watch_) watch_->Closing(db_);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Broken() const { return false; }  // a file's connection has no server to lose
  bool Usable() const { return true; }
  sqlite3* db() const { return db_; }

  // Once the store watches its file and keeps its log.
  void Attach(const FileWatch* watch, Checkpointer* checkpointer) {
    watch_ = watch;
    sqlite3_wal_hook(db_, &Checkpointer::Committed, checkpointer);
  }

  // Once the schema is there.
  void PrepareStatements() {
    Statements& s = statements_;
    s.begin = Statement(db_, "BEGIN");
    s.begin_write = Statement(db_, "BEGIN IMMEDIATE");
    s.commit = Statement(db_, "COMMIT");
    s.ping = Statement(db_, "SELECT 1");
    s.upsert = Statement(db_, kUpsert);
    s.is_banned = Statement(db_, kIsBanned);
    s.stored = Statement(db_, kStored);
    s.place = Statement(db_, kPlace);
    s.top = Statement(db_, kTop);
    s.counts = Statement(db_, kCounts);
    s.list = Statement(db_, kList);
    s.remove = Statement(db_, kRemove);
    s.ban = Statement(db_, kBan);
    s.read_board = Statement(db_, kReadBoard);
    s.change_number = Statement(db_, kChangeNumber);
    s.change_numbers = Statement(db_, kChangeNumbers);
    s.changes = Statement(db_, kChanges);
    s.forget_changes = Statement(db_, kForgetChanges);
    s.store_key = Statement(db_, kStoreKey);
    s.shared_key = Statement(db_, kSharedKey);
    s.verified_top = Statement(db_, kVerifiedTop);
    s.verified_counts = Statement(db_, kVerifiedCounts);
    s.queue_counts = Statement(db_, kQueueCounts);
    s.queued = Statement(db_, kQueued);
    s.verified_score = Statement(db_, kVerifiedScore);
    s.enqueue = Statement(db_, kEnqueue);
    s.next_queued = Statement(db_, kNextQueued);
    s.claim = Statement(db_, kClaim);
    s.unqueue = Statement(db_, kUnqueue);
    s.prove = Statement(db_, kProve);
    s.replay = Statement(db_, kReplay);
    s.remove_verified = Statement(db_, kRemoveVerified);
    s.unqueue_player = Statement(db_, kUnqueuePlayer);
  }

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StoreError("SQLite: " + why);
    }
  }

  // Runs body between `begin` and COMMIT, rolling back when it throws.
  template <typename Body>
  void Transaction(Statement& begin, Body&& body) {
    begin.Run().Next();
    try {
      body();
      statements_.commit.Run().Next();
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // The version the file's schema has, 0 when it has none yet.
  int SchemaVersion() {
    Statement exists(db_,
                     "SELECT count(*) FROM sqlite_master "
                     "WHERE type = 'table' AND name = 'schema_version'");
    {
      auto q = exists.Run();
      if (!q.Next() || q.Int(0) == 0) return 0;
    }
    Statement version(db_, "SELECT max(version) FROM schema_version");
    auto q = version.Run();
    return q.Next() ? static_cast<int>(q.Int(0)) : 0;
  }

  void SubmitGroup(std::span<const Submission* const> group, std::span<SubmitResult> results) {
    Transaction(statements_.begin_write, [&] {
      for (size_t i = 0; i < group.size(); ++i) results[i] = SubmitOne(*group[i]);
    });
  }

  std::vector<BoardTable> Tables() { return ReadTables(statements_.top, statements_.counts); }
  std::vector<BoardTable> VerifiedTables() {
    return ReadTables(statements_.verified_top, statements_.verified_counts);
  }

  // One read transaction: the tables and counts come from the same moment.
  std::vector<BoardTable> ReadTables(Statement& top, Statement& counts) {
    std::vector<BoardTable> tables(kBoards);
    Transaction(statements_.begin, [&] {
      for (int b = 1; b <= kBoards; ++b) {
        BoardTable& t = tables[static_cast<size_t>(b - 1)];
        t.board = b;
        auto q = top.Run(b, kPlaces);
        while (q.Next()) t.top.push_back({q.Text(0), q.Int(1), q.Int(2)});
      }
      auto q = counts.Run();
      while (q.Next()) {
        const int64_t board = q.Int(0);
        if (board >= 1 && board <= kBoards)
          tables[static_cast<size_t>(board - 1)].players = q.Int(1);
      }
    });
    return tables;
  }

  void Ping() { statements_.ping.Run().Next(); }

  int Remove(const std::string& player, int board) {
    int removed = 0;
    Transaction(statements_.begin_write, [&] {
      statements_.remove.Run(player, board).Next();
      removed = sqlite3_changes(db_);  // rows of best only, not the triggers' count updates
      statements_.remove_verified.Run(player, board).Next();
    });
    return removed;
  }

  int Ban(const std::string& player) {
    int removed = 0;
    Transaction(statements_.begin_write, [&] {
      statements_.ban.Run(player, NowMicros()).Next();
      statements_.remove.Run(player, 0).Next();
      removed = sqlite3_changes(db_);
      statements_.remove_verified.Run(player, 0).Next();
      statements_.unqueue_player.Run(player).Next();
    });
    return removed;
  }

  std::vector<Entry> List(int board, int top) {
    std::vector<Entry> entries;
    auto q = statements_.list.Run(board, top);
    while (q.Next()) {
      entries.push_back({static_cast<int64_t>(entries.size()) + 1, q.Text(0), q.Text(1), q.Int(2),
                         q.Int(3), q.Int(4), q.Int(5) != 0});
    }
    return entries;
  }

  int64_t ReadBoard(int board, const std::function<void(Entry&&)>& each) {
    int64_t number = 0;
    Transaction(statements_.begin, [&] {
      {
        auto q = statements_.change_number.Run(board);
        if (q.Next()) number = q.Int(0);
      }
      auto q = statements_.read_board.Run(board);
      while (q.Next()) each({0, q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5) != 0});
    });
    return number;
  }

  std::vector<int64_t> ChangeNumbers() {
    std::vector<int64_t> numbers(kBoards);
    auto q = statements_.change_numbers.Run();
    while (q.Next()) {
      const int64_t board = q.Int(0);
      if (board >= 1 && board <= kBoards) numbers[static_cast<size_t>(board - 1)] = q.Int(1);
    }
    return numbers;
  }

  std::vector<BoardChange> Changes(int board, int64_t after, int limit) {
    std::vector<BoardChange> changes;
    auto q = statements_.changes.Run(board, after, limit);
    while (q.Next()) {
      BoardChange& c = changes.emplace_back();
      c.number = q.Int(0);
      c.player = q.Text(1);
      if (q.Int(6)) {
        c.entry = Entry{0, c.player, q.Text(2), q.Int(3), q.Int(4), q.Int(5), q.Int(7) != 0};
      }
    }
    return changes;
  }

  int ForgetChanges(int board, int64_t through, int most) {
    int forgotten = 0;
    Transaction(statements_.begin_write, [&] {
      statements_.forget_changes.Run(board, through, most).Next();
      forgotten = sqlite3_changes(db_);
    });
    return forgotten;
  }

  std::string SharedKey(const std::string& fresh) {
    std::string key;
    Transaction(statements_.begin_write, [&] {
      statements_.store_key.Run(fresh).Next();
      auto q = statements_.shared_key.Run();
      if (q.Next()) key = q.Text(0);
    });
    return key;
  }

  // [Verification] The queue and the proved bests.

  QueueResult QueueReplay(const QueuedReplay& r, const QueueCaps& caps) {
    QueueResult result = QueueResult::kQueued;
    Transaction(statements_.begin_write, [&] {
      result = Admit(r, caps);
      if (result == QueueResult::kQueued) {
        statements_.enqueue.Run(r.player, r.board, r.score, r.address, r.bytes, NowMicros()).Next();
      }
    });
    return result;
  }

  bool VerifyNext(const VerifyFunction& verify) {
    // Taken in one short write transaction, verified outside any, its outcome stored in a
    // second: the file is never locked while the verifier runs.
    std::optional<QueuedReplay> taken;
    int64_t claimed = 0;
    Transaction(statements_.begin_write, [&] {
      const int64_t now = NowMicros();
      auto q = statements_.next_queued.Run(now - kClaimStaleMicros);
      if (!q.Next()) return;
      taken.emplace();
      taken->id = q.Int(0);
      taken->player = q.Text(1);
      taken->board = static_cast<int>(q.Int(2));
      taken->score = q.Int(3);
      taken->address = q.Text(4);
      taken->bytes = q.Blob(5);
      claimed = std::max<int64_t>(now, 1);
      statements_.claim.Run(taken->id, claimed).Next();
    });
    if (!taken) return false;
    const std::optional<ProvedBest> proved = verify(*taken);
    std::vector<uint8_t> deflated;
    if (proved) deflated = Deflate(taken->bytes);
    Transaction(statements_.begin_write, [&] {
      statements_.unqueue.Run(taken->id, claimed).Next();
      // Gone: removed by a ban, or taken again by another service after this one was too slow.
      if (sqlite3_changes(db_) == 0 || !proved) return;
      if (statements_.is_banned.Run(taken->player).Next()) return;
      const int64_t now = NowMicros();
      statements_.prove
          .Run(taken->player, taken->board, proved->name, proved->score, proved->kills, now,
               deflated, static_cast<int64_t>(taken->bytes.size()))
          .Next();
      statements_.upsert
          .Run(taken->player, taken->board, proved->name, proved->score, proved->kills, now)
          .Next();
    });
    return true;
  }

  std::optional<std::vector<uint8_t>> VerifiedReplay(const std::string& player, int board) {
    auto q = statements_.replay.Run(player, board);
    if (!q.Next()) return std::nullopt;
    auto bytes = Inflate(q.Blob(0), static_cast<size_t>(q.Int(1)));
    if (!bytes) throw StoreError("the replay kept for " + player + " is damaged");
    return bytes;
  }

 private:
  // Inside the write transaction: whether the replay may join the queue.
  QueueResult Admit(const QueuedReplay& r, const QueueCaps& caps) {
    if (statements_.is_banned.Run(r.player).Next()) return QueueResult::kBanned;
    if (statements_.queued.Run(r.player, r.board, r.bytes).Next()) return QueueResult::kDuplicate;
    {
      auto q = statements_.verified_score.Run(r.player, r.board);
      if (q.Next() && q.Int(0) >= r.score) return QueueResult::kDuplicate;
    }
    auto q = statements_.queue_counts.Run(r.player, r.address);
    q.Next();
    if (static_cast<size_t>(q.Int(0)) >= caps.total) return QueueResult::kFull;
    if (static_cast<size_t>(q.Int(1)) >= caps.per_player) return QueueResult::kPlayerFull;
    if (static_cast<size_t>(q.Int(2)) >= caps.per_address) return QueueResult::kAddressFull;
    return QueueResult::kQueued;
  }

  // Inside the write transaction, so what is read here is what the write changes.
  SubmitResult SubmitOne(const Submission& sub) {
    if (statements_.is_banned.Run(sub.identity).Next()) return SubmitResult::kBanned;
    const int64_t now = NowMicros();
    bool changed = false;
    for (int b = 1; b <= kBoards; ++b) {
      const BoardScore& sent = sub.boards[static_cast<size_t>(b - 1)];
      if (sent.score <= 0) continue;
      std::optional<int64_t> stored;
      {
        auto q = statements_.stored.Run(sub.identity, b);
        if (q.Next()) stored = q.Int(0);
      }
      if (stored && *stored >= sent.score) continue;  // an equal score keeps the earlier one
      // A new player changes the board's count; a better score of a known one changes the
      // top places when it ranks before the last of them.
      if (!changed) changed = !stored || RanksInTopPlaces(b, sent.score, now, sub.identity);
      statements_.upsert.Run(sub.identity, b, sub.name, sent.score, sent.kills, now).Next();
    }
    return changed ? SubmitResult::kChanged : SubmitResult::kUnchanged;
  }

  // Whether an entry (score, achieved, player) would rank before the board's last shown place
  // as it stands, or the board has fewer entries than places.
  bool RanksInTopPlaces(int board, int64_t score, int64_t achieved, const std::string& player) {
    auto q = statements_.place.Run(board, kPlaces - 1);
    if (!q.Next()) return true;
    return std::tuple(-score, achieved, player) < std::tuple(-q.Int(0), q.Int(1), q.Text(2));
  }

  struct Statements {
    Statement begin, begin_write, commit, ping, upsert, is_banned, stored, place, top, counts, list,
        remove, ban;
    Statement read_board, change_number, change_numbers, changes, forget_changes, store_key,
        shared_key;  // the web's ranks
    Statement verified_top, verified_counts, queue_counts, queued, verified_score, enqueue,
        next_queued, claim, unqueue, prove, replay, remove_verified, unqueue_player;
  };

  sqlite3* db_ = nullptr;
  const FileWatch* watch_ = nullptr;
  Statements statements_;
};

class SqliteStore : public PooledStore<Connection> {
 public:
  SqliteStore(std::string path, const StoreTuning& tuning)
      : PooledStore(std::move(path), tuning, [this] { return NewConnection(); }) {
    // The schema is made, migrated or checked once, in a write transaction, so that two
    // services starting on one file at once do not both change it.
    auto c = std::make_unique<Connection>(address_);
    c->Exec("BEGIN IMMEDIATE");
    try {
      const int version = c->SchemaVersion();
      RefuseNewerSchema(version, address_);
      if (version < 1) c->Exec(kVersion1);
      if (version < 2) c->Exec(kVersion2);
      if (version < 3) {
        c->Exec(kVersion3Changes);
        c->Exec(kVersion3Verify);
      }
      c->Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    watch_ = std::make_unique<FileWatch>(address_);
    checkpointer_ = std::make_unique<Checkpointer>(address_, *watch_, tuning.idle_truncate);
    c->Attach(watch_.get(), checkpointer_.get());
    Ready(std::move(c));
  }
  ~SqliteStore() override {
    // The connections report to the watch and the checkpointer: they go first.
    CloseConnections();
  }

  std::string Describe() const override { return "SQLite " + address_; }

  std::string Lost() override { return watch_->Lost(); }

  void Backup(const std::string& path) override {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
      throw StoreError(path + " already exists; a backup goes to a new file");
    }
    // Written under a temporary name beside the target and renamed when complete, so that the
    // target is either missing or whole.
    std::string partial = path + ".partial-XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) {
      const int error = errno;
      throw StoreError("cannot create " + partial + ": " + ErrnoText(error));
    }
    close(fd);
    try {
      WithConnection([&](Connection& source) { CopyInto(source.db(), partial); });
      if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        throw StoreError("cannot name the backup " + path + ": " + ErrnoText(error));
      }
    } catch (...) {
      for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        unlink((partial + suffix).c_str());
      }
      throw;
    }
    SyncFolderOf(path);
  }

 protected:
  void BeforeWrite() override {
    const std::string lost = Lost();
    if (!lost.empty()) throw StoreError(lost + "; nothing was written");
  }
  void AfterWrite() override {
    const std::string lost = Lost();
    if (!lost.empty()) throw StoreError(lost + "; what was just written is not in it");
  }

 private:
  std::unique_ptr<Connection> NewConnection() {
    auto c = std::make_unique<Connection>(address_);
    c->Attach(watch_.get(), checkpointer_.get());
    c->PrepareStatements();
    return c;
  }

  // The whole database as one snapshot (a single backup step is one read transaction, which
  // writers in WAL mode do not disturb), written and synced to the file `to`.
  static void CopyInto(sqlite3* source, const std::string& to) {
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      const std::string why = sqlite3_errmsg(target);
      sqlite3_close(target);
      throw StoreError("cannot open " + to + ": " + why);
    }
    sqlite3_exec(target, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    std::string error;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
      error = sqlite3_errmsg(target);
    } else {
      int rc = SQLITE_OK;
      const auto give_up = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
      while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (Clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) error = sqlite3_errstr(rc);
    }
    if (sqlite3_close(target) != SQLITE_OK && error.empty()) error = "cannot close the copy";
    if (!error.empty()) throw StoreError("SQLite: backup to " + to + " failed: " + error);
    const int fd = open(to.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    const int sync_error = errno;
    if (fd >= 0) close(fd);
    if (!synced) throw StoreError("cannot sync the backup " + to + ": " + ErrnoText(sync_error));
  }

  // The rename is durable once the folder holding it is synced.
  static void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }

  std::unique_ptr<FileWatch> watch_;
  std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreTuning& tuning) {
  return std::make_unique<SqliteStore>(path, tuning);
}

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) {
  return OpenSqliteStore(path, StoreTuning{});
}

}  // namespace scores
