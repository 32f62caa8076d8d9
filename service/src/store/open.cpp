#include "store/open.h"

#include <filesystem>

#include "store/sqlite/store.h"

namespace kelvora {

std::unique_ptr<Store> openStore(const std::string& location) {
    const std::filesystem::path db = location;
    if (db.has_parent_path()) std::filesystem::create_directories(db.parent_path());
    return std::make_unique<SqliteStore>(db.string());
}

}  // namespace kelvora
