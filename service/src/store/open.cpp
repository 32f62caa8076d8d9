#include "store/open.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "platform/platform.h"
#include "store/sql_store.h"
#include "store/sqlite/engine.h"
#ifdef KELVORA_WITH_POSTGRES
#include "store/postgres/engine.h"
#endif

namespace kelvora {

bool isPostgresLocation(const std::string& location) {
    std::string scheme = location.substr(0, location.find("://") == std::string::npos ? 0 : location.find("://") + 3);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "postgresql://" || scheme == "postgres://";
}

std::unique_ptr<Store> openStore(const std::string& location) {
    if (isPostgresLocation(location)) {
#ifdef KELVORA_WITH_POSTGRES
        return std::make_unique<SqlStore>(std::make_unique<pg::Engine>(location));
#else
        throw std::runtime_error("this build has no PostgreSQL support: --db takes the path of a SQLite file");
#endif
    }
    const std::filesystem::path db = platform::pathFromUtf8(location);
    platform::prepareDataFile(db);
    return std::make_unique<SqlStore>(std::make_unique<sql::Engine>(platform::utf8(db)));
}

}  // namespace kelvora
