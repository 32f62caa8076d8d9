#pragma once
// Backups of the clinic's database: consistent copies made while the service writes, checked
// before they take their final name, kept in a folder with the time in each name, and restored
// in place of a database no service is using.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvora::sql {
class Connection;
}

namespace kelvora::backups {

// What a SQLite file's integrity check found (nothing when it is whole), and its rows per table.
std::vector<std::string> integrityFaults(sql::Connection& db);
std::vector<std::pair<std::string, int64_t>> tableRows(sql::Connection& db);

struct Written {
    std::filesystem::path file;
    uintmax_t bytes = 0;
    std::vector<std::pair<std::string, int64_t>> rows;  // per table, as read back from the copy (SQLite)
    double seconds = 0;
};

// A backup of the database `location` names into `folder` (made when missing, for the owner
// alone): for a SQLite file a copy by SQLite's online backup, for PostgreSQL a pg_dump archive in
// its custom format. It is written under a temporary name and renamed to its final name
// (kelvora-YYYYMMDDTHHMMSS.mmmZ.db or .dump, UTC) only once it has passed its checks. Throws
// std::runtime_error with the reason when it cannot be made.
Written write(const std::string& location, const std::filesystem::path& folder);

// The backups in `folder` by their final names, oldest first.
std::vector<std::filesystem::path> list(const std::filesystem::path& folder);
// When a backup was taken (seconds since 1970), read from its name.
std::optional<int64_t> takenAt(const std::filesystem::path& file);
// Removes the oldest backups beyond `keep`, and temporary files that backups cut short left behind.
void prune(const std::filesystem::path& folder, int keep);

// The database file's lock: a service holds it shared while it runs, and a restore exclusive.
std::filesystem::path lockFile(const std::filesystem::path& database);

// A SQLite backup file put in place of `database` (see restoreCommand). Throws with the reason.
struct Restored {
    int schemaBefore = 0;
    int schemaAfter = 0;
    std::optional<std::filesystem::path> kept;  // the replaced database, when there was one
    std::vector<std::pair<std::string, int64_t>> rows;
};
Restored restore(const std::filesystem::path& backup, const std::filesystem::path& database);

// Backups that `serve` makes on its own: the first soon after start, then every `every`; a
// failure is logged with its reason and tried again at the next round.
struct Plan {
    std::filesystem::path folder;
    std::chrono::milliseconds every{0};
    int keep = 0;
};

class Schedule {
public:
    Schedule(std::string location, Plan plan);
    ~Schedule();  // waits for a backup under way
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

private:
    void run();

    std::string location_;
    Plan plan_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelvora::backups
