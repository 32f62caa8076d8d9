#pragma once
#include "store/sqlite/sql.h"

namespace kelvora::sql {

// Brings the schema up to date. Migrations are numbered and append-only: a released one never changes.
int newestSchemaVersion();
// `target` below the newest makes a database as an earlier version of this program left it (tests).
void migrate(Connection& db, int target = newestSchemaVersion());
int schemaVersion(Connection& db);

}  // namespace kelvora::sql
