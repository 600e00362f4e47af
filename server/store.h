// Where the service keeps each player's best score per board: one small interface, with an
// embedded SQLite file as the default and a shared PostgreSQL database for several service
// processes. Both keep the same schema and ranking.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/codec.h"

namespace scores {

// The schema version this service writes and reads. A database of a newer version is refused.
inline constexpr int kSchemaVersion = 1;

// A failure of the database: it could not be opened, or a statement failed.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws StoreError when a database (named `what` in the message) has a schema newer than
// this service's.
void RefuseNewerSchema(int version, const std::string& what);

// Safe to call from any number of threads at once.
class Store {
 public:
  virtual ~Store() = default;
  // For each board the submission has a score above 0 on, keeps the better of the player's
  // stored best and this one, with its kills and the name sent. An equal score changes
  // nothing, so the earlier one keeps its place.
  virtual void Submit(const Submission& submission) = 0;
  // Boards 1..kBoards: the best kPlaces (score descending, the earlier first) and the number
  // of players with a score on each.
  virtual std::vector<BoardTable> Tables() = 0;
  // What the store is, for the start-up line: "SQLite <path>" or "PostgreSQL <database>".
  virtual std::string Describe() const = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is an SQLite file,
// created on first use. The schema is created or checked. Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& db);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

bool IsPostgresUrl(const std::string& db);

}  // namespace scores
