// Where the service keeps each player's best score per board: one small interface, with an
// embedded SQLite file as the default and a shared PostgreSQL database for several service
// processes. Both keep the same schema and ranking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/codec.h"

namespace scores {

// The schema version this service writes and reads. A database of a newer version is refused;
// an older one is migrated at start, in one transaction.
inline constexpr int kSchemaVersion = 3;

// A failure of the database: it could not be opened, or a statement failed.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws StoreError when a database (named `what` in the message) has a schema newer than
// this service's.
void RefuseNewerSchema(int version, const std::string& what);

// One player's entry on a board, as the operator's listing shows it.
struct Entry {
  int64_t rank = 0;    // 1-based place on its board (score descending, the earlier first)
  std::string player;  // the 17-digit identity
  std::string name;
  int64_t score = 0;
  int64_t kills = 0;
  int64_t achieved = 0;   // when the score was first sent, microseconds since 1970 (UTC)
  bool verified = false;  // a replay of the service's verifier proved this score
};

// One change of a board, for a service that keeps the boards' ranks in memory: every insert,
// improvement and removal of an entry is numbered per board, without gaps, in the order the
// changes were committed (writers of a board take turns on its count row).
struct BoardChange {
  int64_t number = 0;          // the board's change number, from 1
  std::string player;          // the identity the change concerns
  std::optional<Entry> entry;  // its entry as it is now (rank 0); none when it is gone
};

// A replay uploaded for verification, as it waits in the queue.
struct QueuedReplay {
  int64_t id = 0;       // its place in the queue (set by the store)
  std::string player;   // the identity the replay claims
  int board = 0;        // 1..kBoards
  int64_t score = 0;    // the score it claims
  std::string address;  // the client that uploaded it
  std::vector<uint8_t> bytes;
};

// Bounds of the verification queue, shared by every service on the database.
struct QueueCaps {
  size_t total = 1000;      // replays waiting in all
  size_t per_player = 3;    // waiting with one identity
  size_t per_address = 10;  // waiting from one client address
};

enum class QueueResult {
  kQueued,
  kDuplicate,    // the same bytes wait already, or the player's verified best is as high
  kFull,         // the queue holds `total`
  kPlayerFull,   // the identity has `per_player` waiting
  kAddressFull,  // the address has `per_address` waiting
  kBanned,       // the identity is banned
};

// A replay's verified result: the best it proves.
struct ProvedBest {
  std::string name;
  int64_t score = 0;
  int64_t kills = 0;
};

// Called with a replay taken from the queue; returns what it proves, or nothing when it
// failed verification.
using VerifyFunction = std::function<std::optional<ProvedBest>(const QueuedReplay&)>;

enum class SubmitResult {
  kUnchanged,  // stored as far as it was better; no board's top five or player count changed
  kChanged,    // stored, and a board's top five or its player count changed
  kBanned,     // the identity is banned: nothing stored
};

// Safe to call from any number of threads at once.
class Store {
 public:
  virtual ~Store() = default;

  // For each board the submission has a score above 0 on, keeps the better of the player's
  // stored best and this one, with its kills and the name sent. An equal score changes
  // nothing, so the earlier one keeps its place. Durable when it returns: concurrent calls may
  // be committed together in one transaction, but none returns before its own commit.
  // Throws StoreError.
  virtual SubmitResult Submit(const Submission& submission) = 0;

  // Every submission of `batch` in one transaction, for a caller that gathers them itself:
  // their results in the same order, once the transaction has committed. Throws StoreError,
  // and then none of them is stored.
  virtual std::vector<SubmitResult> SubmitAll(std::span<const Submission> batch) = 0;

  // Boards 1..kBoards: the best kPlaces (score descending, the earlier first) and the number
  // of players with a score on each, from one snapshot. Its cost does not grow with the
  // boards' sizes (the counts are kept as data, not counted). Throws StoreError.
  virtual std::vector<BoardTable> Tables() = 0;

  // A trivial round trip to the database; false when it does not answer. Never throws.
  virtual bool Healthy() = 0;

  // Empty while the store reaches the real database; otherwise why it no longer does (an
  // SQLite file removed or replaced under the running service). Cheap; the program calls it
  // every few seconds, logs a non-empty reason and exits 1 so that its supervisor restarts
  // it on the real file. Never throws.
  virtual std::string Lost() = 0;

  // The operator's commands. Each throws StoreError.
  // Removes the player's entry on `board` (1..kBoards), or on every board when `board` is 0,
  // with its verified best and replay; returns the number of entries removed.
  virtual int Remove(const std::string& player, int board) = 0;
  // Removes every entry of the player (verified bests, replays and queued replays too) and
  // refuses the identity's submissions and uploads from then on (Submit returns kBanned);
  // returns the number of entries removed.
  virtual int Ban(const std::string& player) = 0;
  // The best `top` entries of `board`, best first, with their ranks.
  virtual std::vector<Entry> List(int board, int top) = 0;
  // A consistent copy of the whole database in the new file `path`, taken while services
  // write to it. SQLite only: PostgreSQL throws a StoreError that says to use pg_dump.
  virtual void Backup(const std::string& path) = 0;

  // The web's ranks, read by each service and kept up to date from here. Each throws
  // StoreError; a store that keeps no changes (a test's stand-in) throws it always.
  // Calls `each` with every entry of `board` in rank order (their rank 0), and returns the
  // board's change number as of that moment: one snapshot.
  virtual int64_t ReadBoard(int board, const std::function<void(Entry&&)>& each);
  // The change number of each board now, board 1 first.
  virtual std::vector<int64_t> ChangeNumbers();
  // The changes of `board` numbered above `after`, oldest first, at most `limit`.
  virtual std::vector<BoardChange> Changes(int board, int64_t after, int limit);
  // Forgets the oldest changes of `board` numbered `through` or lower, at most `most` of them
  // (a bounded write); returns how many it forgot.
  virtual int ForgetChanges(int board, int64_t through, int most);
  // The key the public player ids are made with, the same for every service on the database:
  // the one stored, or `fresh` when none is stored yet (it is stored then).
  virtual std::string SharedKey(const std::string& fresh);
  // Verification. The tables above as they stand with verified bests only: each player's
  // best proved by a replay, ranked as the bests are, and the number of players with one.
  virtual std::vector<BoardTable> VerifiedTables() = 0;
  // Puts a replay in the queue unless a cap or the duplicate rule refuses it.
  virtual QueueResult QueueReplay(const QueuedReplay& replay, const QueueCaps& caps) = 0;
  // Takes the oldest waiting replay that no service is verifying, calls `verify` on it and
  // stores the outcome: a proved best is the player's verified best when above it, and their
  // best when above that, the replay kept (compressed) with it. The replay leaves the queue
  // either way; no replay is verified by two services at once. False when none waited.
  virtual bool VerifyNext(const VerifyFunction& verify) = 0;
  // The replay kept with the player's verified best on `board`, as uploaded; none when there
  // is none.
  virtual std::optional<std::vector<uint8_t>> VerifiedReplay(const std::string& player,
                                                             int board) = 0;

  // What the store is, for the start-up line: "SQLite <path>" or "PostgreSQL <database>"
  // (never a password).
  virtual std::string Describe() const = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is an SQLite file,
// created on first use. The schema is created, migrated or checked. Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& db);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

bool IsPostgresUrl(const std::string& db);

}  // namespace scores
