// backup and restore: a checked copy of the database in a backup folder, and a backup put back.
#include <cstdio>

#include "commands/backups.h"
#include "commands/commands.h"
#include "platform/platform.h"
#include "store/open.h"

namespace kelvora::commands {
namespace {

void printRows(const std::vector<std::pair<std::string, int64_t>>& rows) {
    for (const auto& [table, count] : rows) std::printf("rows: %s %lld\n", table.c_str(), (long long)count);
}

}  // namespace

int backupCommand(const Args& a) {
    const std::string folder = value(a, "to", "");
    if (folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const backups::Written w = backups::write(databaseLocation(a), platform::pathFromUtf8(folder));
    std::printf("Backup written: %s (%llu bytes in %.2f s)\n", platform::utf8(w.file).c_str(), (unsigned long long)w.bytes,
                w.seconds);
    printRows(w.rows);
    return 0;
}

int restoreCommand(const Args& a) {
    const std::string from = value(a, "from", "");
    const std::string location = databaseLocation(a);
    if (from.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (isPostgresLocation(location)) {
        std::fprintf(stderr, "kelvora-service: restore puts back a SQLite file; a PostgreSQL archive (.dump) is restored"
                             " with pg_restore by the database's administrator (see the README)\n");
        return 2;
    }
    const backups::Restored r = backups::restore(platform::pathFromUtf8(from), platform::pathFromUtf8(location));
    std::printf("Restored %s into %s (schema %d", from.c_str(), location.c_str(), r.schemaBefore);
    if (r.schemaAfter != r.schemaBefore) std::printf(", brought up to %d", r.schemaAfter);
    std::printf(")\n");
    if (r.kept) std::printf("The replaced database is kept as %s\n", platform::utf8(*r.kept).c_str());
    printRows(r.rows);
    return 0;
}

}  // namespace kelvora::commands
