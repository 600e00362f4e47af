// Choosing a store from the --db setting.
#include "server/store/store.h"

#include "server/store/store_tuning.h"

namespace scores {

bool IsPostgresUrl(const std::string& db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// Equal or older versions return silently; version 4 against kSchemaVersion 3 throws "<what> has
// schema version 4; this service knows version 3".
void RefuseNewerSchema(int version, const std::string& what) {
  if (version <= kSchemaVersion) return;
  throw StoreError(what + " has schema version " + std::to_string(version) +
                   "; this service knows version " + std::to_string(kSchemaVersion));
}

namespace {
// Being [[noreturn]] lets the defaults below end without a return statement.
[[noreturn]] void NoChangesKept() { throw StoreError("this store keeps no numbered changes"); }
}  // namespace

// Defaults for the change-keeping methods: a Store that does not override them throws StoreError
// on every call.
int64_t Store::ReadBoard(int, const std::function<void(Entry&&)>&) { NoChangesKept(); }
std::vector<int64_t> Store::ChangeNumbers() { NoChangesKept(); }
std::vector<BoardChange> Store::Changes(int, int64_t, int) { NoChangesKept(); }
int Store::ForgetChanges(int, int64_t, int) { NoChangesKept(); }
std::string Store::SharedKey(const std::string&) { NoChangesKept(); }

std::unique_ptr<Store> OpenStore(const std::string& db, const StoreTuning& tuning) {
  return IsPostgresUrl(db) ? OpenPostgresStore(db, tuning) : OpenSqliteStore(db, tuning);
}

// Default tuning: group commit on, at most 64 per group, log truncated after 5 s idle.
std::unique_ptr<Store> OpenStore(const std::string& db) { return OpenStore(db, StoreTuning{}); }

}  // namespace scores
