// Choosing a store from the --db setting.
#include "server/store.h"

namespace scores {

bool IsPostgresUrl(const std::string& db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// Versions up to kSchemaVersion, 0 included, pass; only a newer one throws.
void RefuseNewerSchema(int version, const std::string& what) {
  if (version <= kSchemaVersion) return;
  throw StoreError(what + " has schema version " + std::to_string(version) +
                   "; this service knows version " + std::to_string(kSchemaVersion));
}

std::unique_ptr<Store> OpenStore(const std::string& db) {
  return IsPostgresUrl(db) ? OpenPostgresStore(db) : OpenSqliteStore(db);
}

}  // namespace scores
