#pragma once
// The one place that chooses and opens the store a service or a test runs on.
#include <memory>
#include <string>

#include "domain/store.h"

namespace kelvora {

// `location` is what --db names: a postgresql:// or postgres:// URI opens the PostgreSQL store
// (several services may share its database); anything else is the path of a SQLite file, whose
// folder is made when missing.
std::unique_ptr<Store> openStore(const std::string& location);
bool isPostgresLocation(const std::string& location);

}  // namespace kelvora
