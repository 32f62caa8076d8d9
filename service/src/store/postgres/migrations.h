#pragma once
#include "store/postgres/pq.h"

namespace kelvora::pg {

// Brings the schema up to date, once even when several services start together on one database.
// Migrations are numbered and append-only: a released one never changes.
void migrate(Connection& db);
int schemaVersion(Connection& db);

}  // namespace kelvora::pg
