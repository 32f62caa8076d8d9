#pragma once
#include "store/sqlite/sql.h"

namespace kelvora::sql {

// Brings the schema up to date. Migrations are numbered and append-only: a released one never changes.
void migrate(Connection& db);
int schemaVersion(Connection& db);

}  // namespace kelvora::sql
