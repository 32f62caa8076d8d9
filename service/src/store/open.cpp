#include "store/open.h"

#include <filesystem>

#include "platform/platform.h"
#include "store/sqlite/store.h"

namespace kelvora {

std::unique_ptr<Store> openStore(const std::string& location) {
    const std::filesystem::path db = platform::pathFromUtf8(location);
    platform::prepareDataFile(db);
    return std::make_unique<SqliteStore>(platform::utf8(db));
}

}  // namespace kelvora
