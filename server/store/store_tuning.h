// Settings of the stores that the program leaves at their defaults and that tests and
// benchmarks change: whether concurrent submissions are committed together, and how the SQLite
// store keeps its write-ahead log small.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/store/store.h"

namespace scores {

struct StoreTuning {
  // Concurrent Submit calls committed together in one transaction, at most max_group at once;
  // when false every call commits its own transaction.
  bool group_commit = true;
  size_t max_group = 64;
  // SQLite: the log is emptied (a truncating checkpoint) once no write has come for this long.
  std::chrono::milliseconds idle_truncate{5000};
};

std::unique_ptr<Store> OpenStore(const std::string& db, const StoreTuning& tuning);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreTuning& tuning);
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const StoreTuning& tuning);

}  // namespace scores
