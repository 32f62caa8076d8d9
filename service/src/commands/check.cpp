// check-database: SQLite's own integrity and foreign-key checks of a database file, then the
// schema version and the number of rows in each table. Safe while the service runs on the same file (it only reads);
// after a crash or a power cut it tells whether the file came through whole.
#include "commands/commands.h"

#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "store/open.h"
#include "store/sqlite/migrations.h"
#include "store/sqlite/sql.h"

namespace kelvora::commands {

int checkDatabase(const Args& a) {
    const std::string location = value(a, "db", platform::utf8(platform::defaultDatabase(KELVORA_DEFAULT_DATABASE)));
    if (isPostgresLocation(location)) {
        std::fprintf(stderr, "kelvora-service: check-database reads a SQLite file; PostgreSQL has its own checks (amcheck)\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::pathFromUtf8(location), error)) {
        std::fprintf(stderr, "kelvora-service: no database file at %s\n", location.c_str());
        return 1;
    }
    sql::Connection db(location);
    // integrity_check answers one row "ok", or one row per fault it found.
    int faults = 0;
    {
        sql::Statement check(db, "PRAGMA integrity_check");
        while (check.step()) {
            const std::string line = check.text(0);
            if (line == "ok") continue;
            std::printf("fault: %s\n", line.c_str());
            ++faults;
        }
    }
    {
        sql::Statement foreignKeys(db, "PRAGMA foreign_key_check");
        while (foreignKeys.step()) {
            std::printf("fault: row %lld of %s refers to a missing row of %s\n", (long long)foreignKeys.integer(1),
                        foreignKeys.text(0).c_str(), foreignKeys.text(2).c_str());
            ++faults;
        }
    }
    std::printf("integrity: %s\n", faults == 0 ? "ok" : "FAULTY");
    std::printf("schema: %d\n", sql::schemaVersion(db));
    sql::Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (tables.step()) {
        std::string name = tables.text(0);
        // A quoted identifier: the names come from the file's own schema.
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        sql::Statement count(db, "SELECT COUNT(*) FROM " + quoted);
        std::printf("rows: %s %lld\n", name.c_str(), count.step() ? (long long)count.integer(0) : -1LL);
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace kelvora::commands
