// check-database: SQLite's own integrity and foreign-key checks of a database file, then the
// schema version and the number of rows in each table, and with --backup-dir the age of the newest
// backup. Safe while the service runs on the same file (it only reads); after a crash or a power
// cut it tells whether the file came through whole. A backup file is checked the same way.
#include "commands/commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "commands/backups.h"
#include "platform/platform.h"
#include "store/open.h"
#include "store/sqlite/migrations.h"
#include "store/sqlite/sql.h"

namespace kelvora::commands {
namespace {

void reportNewestBackup(const std::filesystem::path& folder) {
    const auto backups = backups::list(folder);
    if (backups.empty()) {
        std::printf("backup: none in %s\n", platform::utf8(folder).c_str());
        return;
    }
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const int64_t age = now - backups::takenAt(backups.back()).value_or(now);
    std::printf("backup: newest %s, %.1f hours old (%zu kept)\n", platform::utf8(backups.back().filename()).c_str(),
                double(age) / 3600.0, backups.size());
}

}  // namespace

int checkDatabase(const Args& a) {
    const std::string location = databaseLocation(a);
    const std::string backupDir = value(a, "backup-dir", "");
    if (isPostgresLocation(location)) {
        std::fprintf(stderr, "kelvora-service: check-database reads a SQLite file; PostgreSQL has its own checks (amcheck)\n");
        if (!backupDir.empty()) reportNewestBackup(platform::pathFromUtf8(backupDir));
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(platform::pathFromUtf8(location), error)) {
        std::fprintf(stderr, "kelvora-service: no database file at %s\n", location.c_str());
        return 1;
    }
    sql::Connection db(location);
    int faults = 0;
    for (const std::string& fault : backups::integrityFaults(db)) {
        std::printf("fault: %s\n", fault.c_str());
        ++faults;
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
    for (const auto& [table, rows] : backups::tableRows(db)) std::printf("rows: %s %lld\n", table.c_str(), (long long)rows);
    if (!backupDir.empty()) reportNewestBackup(platform::pathFromUtf8(backupDir));
    return faults == 0 ? 0 : 1;
}

}  // namespace kelvora::commands
