#include "store/sqlite/store.h"

#include "store/sqlite/migrations.h"

namespace kelvora {

SqliteStore::SqliteStore(const std::string& path) : db_(path) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA synchronous = NORMAL");
    sql::migrate(db_);
}

}  // namespace kelvora
