#include "commands/backups.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <stdexcept>

#include "platform/platform.h"
#include "store/open.h"
#include "store/sqlite/migrations.h"
#include "store/sqlite/sql.h"
#ifdef KELVORA_WITH_POSTGRES
#include <libpq-fe.h>
#endif

namespace kelvora::backups {
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr const char* kPartialSuffix = ".partial";
// A temporary file this old was left by a backup that never ended (the process was killed).
constexpr auto kLeftoverAge = hours(24);
constexpr auto kFirstBackupAfter = minutes(1);

// 20261215T235000.123Z: UTC, fixed width, so that names sort in time order.
std::string stamp(system_clock::time_point when) {
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const time_t seconds = time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return text;
}

const std::regex& backupName() {
    static const std::regex name(R"(kelvora-(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})\.\d{3}Z\.(db|dump))");
    return name;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

void putInPlace(const fs::path& partial, const fs::path& final) {
    fs::rename(partial, final);
    platform::syncFolder(final.parent_path());
}

Written writeSqlite(const fs::path& database, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(database, ec)) throw std::runtime_error("no database file at " + platform::utf8(database));
    const auto started = steady_clock::now();
    const std::string name = "kelvora-" + stamp(system_clock::now()) + ".db";
    const fs::path final = folder / name;
    const fs::path partial = folder / (name + kPartialSuffix);
    platform::prepareDataFile(partial);  // the folder made for the owner alone; the file 0600
    Written out;
    try {
        std::vector<std::pair<std::string, int64_t>> expected;
        {
            sql::Connection source(platform::utf8(database));
            // One read transaction: the rows counted here are the rows the copy is made of, while
            // the service goes on writing (WAL lets it).
            source.exec("BEGIN");
            expected = tableRows(source);
            sql::Connection copy(platform::utf8(partial));
            copy.exec("PRAGMA journal_mode = OFF");  // the temporary file is thrown away if the copy fails
            sqlite3_backup* backup = sqlite3_backup_init(copy.handle(), "main", source.handle(), "main");
            if (!backup) throw std::runtime_error(std::string("cannot start the copy: ") + sqlite3_errmsg(copy.handle()));
            const int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE) throw std::runtime_error(std::string("the copy failed: ") + sqlite3_errstr(rc));
            source.exec("COMMIT");
        }
        // Read back as a file of its own: a database by itself (no WAL), whole, with every row.
        sql::Connection copy(platform::utf8(partial));
        copy.exec("PRAGMA journal_mode = DELETE");
        const auto faults = integrityFaults(copy);
        if (!faults.empty()) throw std::runtime_error("the copy fails its integrity check: " + faults.front());
        out.rows = tableRows(copy);
        if (out.rows != expected) throw std::runtime_error("the copy's rows differ from the database's");
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
    putInPlace(partial, final);
    out.file = final;
    out.bytes = fs::file_size(final);
    out.seconds = duration<double>(steady_clock::now() - started).count();
    return out;
}

#ifdef KELVORA_WITH_POSTGRES
// The connection settings of a postgresql:// address as a key='value' list without the password,
// which travels apart so that it never shows on a command line.
std::pair<std::string, std::string> connectionSettings(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (!options) {
        const std::string why = error ? error : "unreadable";
        PQfreemem(error);
        throw std::runtime_error("cannot read the database address: " + why);
    }
    std::string settings, password;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        if (std::string(o->keyword) == "password") {
            password = o->val;
            continue;
        }
        std::string quoted;
        for (const char* c = o->val; *c; ++c) {
            if (*c == '\'' || *c == '\\') quoted += '\\';
            quoted += *c;
        }
        settings += std::string(o->keyword) + "='" + quoted + "' ";
    }
    PQconninfoFree(options);
    return {settings, password};
}

Written writePostgres(const std::string& uri, const fs::path& folder) {
    const auto started = steady_clock::now();
    const auto [settings, password] = connectionSettings(uri);
    const std::string name = "kelvora-" + stamp(system_clock::now()) + ".dump";
    const fs::path final = folder / name;
    const fs::path partial = folder / (name + kPartialSuffix);
    platform::prepareDataFile(partial);
    std::vector<std::pair<std::string, std::string>> environment;
    if (!password.empty()) environment.emplace_back("PGPASSWORD", password);
    try {
        const int dumped = platform::runProgram(
            {"pg_dump", "--format=custom", "--no-password", "--file=" + platform::utf8(partial), "--dbname=" + settings},
            environment);
        if (dumped < 0) throw std::runtime_error("cannot run pg_dump (Debian's postgresql-client package)");
        if (dumped != 0) throw std::runtime_error("pg_dump ended with exit code " + std::to_string(dumped));
        // The archive's table of contents reads back whole.
        if (platform::runProgram({"pg_restore", "--list", "--file=/dev/null", platform::utf8(partial)}, {}) != 0)
            throw std::runtime_error("the archive pg_dump wrote does not read back");
    } catch (...) {
        removeQuietly(partial);
        throw;
    }
    putInPlace(partial, final);
    Written out;
    out.file = final;
    out.bytes = fs::file_size(final);
    out.seconds = duration<double>(steady_clock::now() - started).count();
    return out;
}
#endif

void log(const std::string& line) { std::fprintf(stderr, "kelvora-service: %s\n", line.c_str()); }

}  // namespace

std::vector<std::string> integrityFaults(sql::Connection& db) {
    // integrity_check answers one row "ok", or one row per fault it found.
    std::vector<std::string> faults;
    sql::Statement check(db, "PRAGMA integrity_check");
    while (check.step())
        if (check.text(0) != "ok") faults.push_back(check.text(0));
    return faults;
}

std::vector<std::pair<std::string, int64_t>> tableRows(sql::Connection& db) {
    std::vector<std::pair<std::string, int64_t>> rows;
    sql::Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (tables.step()) {
        const std::string name = tables.text(0);
        // A quoted identifier: the names come from the file's own schema.
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        sql::Statement count(db, "SELECT COUNT(*) FROM " + quoted);
        rows.emplace_back(name, count.step() ? count.integer(0) : -1);
    }
    return rows;
}

Written write(const std::string& location, const fs::path& folder) {
    if (isPostgresLocation(location)) {
#ifdef KELVORA_WITH_POSTGRES
        return writePostgres(location, folder);
#else
        throw std::runtime_error("this build has no PostgreSQL support");
#endif
    }
    return writeSqlite(platform::pathFromUtf8(location), folder);
}

std::vector<fs::path> list(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && std::regex_match(platform::utf8(entry.path().filename()), backupName()))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return found;
}

std::optional<int64_t> takenAt(const fs::path& file) {
    const std::string name = platform::utf8(file.filename());
    std::smatch m;
    if (!std::regex_match(name, m, backupName())) return std::nullopt;
    const auto n = [&](size_t i) { return std::stoi(m[i].str()); };
    return daysFromCivil(n(1), n(2), n(3)) * 86400 + n(4) * 3600 + n(5) * 60 + n(6);
}

void prune(const fs::path& folder, int keep) {
    const auto backups = list(folder);
    for (size_t i = 0; i + size_t(std::max(keep, 1)) < backups.size(); ++i) removeQuietly(backups[i]);
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = platform::utf8(entry.path().filename());
        // The temporary copy, or a journal SQLite left beside it.
        const bool partial = name.starts_with("kelvora-") && name.find(kPartialSuffix) != std::string::npos;
        if (partial && now - entry.last_write_time(ec) > kLeftoverAge) removeQuietly(entry.path());
    }
}

fs::path lockFile(const fs::path& database) {
    fs::path lock = database;
    lock += ".lock";
    return lock;
}

Restored restore(const fs::path& backup, const fs::path& database) {
    std::error_code ec;
    if (!fs::is_regular_file(backup, ec)) throw std::runtime_error("no backup file at " + platform::utf8(backup));
    const auto lock = platform::FileLock::tryTake(lockFile(database), platform::FileLock::Mode::Exclusive);
    if (!lock)
        throw std::runtime_error("a Kelvora service is using " + platform::utf8(database) +
                                 "; stop it first (systemctl stop kelvora-service, or close the Kelvora window on"
                                 " Windows), then restore again");
    const auto suffixed = [](fs::path p, const char* suffix) { return p += suffix; };
    const fs::path incoming = suffixed(database, ".restoring");
    for (const char* leftover : {"", "-journal", "-wal", "-shm"}) removeQuietly(suffixed(incoming, leftover));
    platform::prepareDataFile(incoming);
    fs::copy_file(backup, incoming, fs::copy_options::overwrite_existing);
    Restored out;
    try {
        sql::Connection db(platform::utf8(incoming));
        const auto faults = integrityFaults(db);  // a file that is no database fails here too
        if (!faults.empty()) throw std::runtime_error("the backup fails its integrity check: " + faults.front());
        out.schemaBefore = sql::schemaVersion(db);
        sql::Statement users(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'users'");
        if (!users.step()) throw std::runtime_error(platform::utf8(backup) + " holds no Kelvora database");
        if (out.schemaBefore > sql::newestSchemaVersion())
            throw std::runtime_error("the backup was made by a newer Kelvora (schema " + std::to_string(out.schemaBefore) +
                                     "; this program knows up to " + std::to_string(sql::newestSchemaVersion()) +
                                     "): restore it with that version");
        db.exec("PRAGMA foreign_keys = ON");
        sql::migrate(db);
        out.schemaAfter = sql::schemaVersion(db);
        out.rows = tableRows(db);
    } catch (...) {
        removeQuietly(incoming);
        throw;
    }
    if (fs::exists(database, ec)) {
        // Kept beside it under a dated name, with its WAL so that its last writes stay readable.
        fs::path kept = database.parent_path() / database.stem();
        kept += platform::pathFromUtf8(".replaced-" + stamp(system_clock::now()));
        kept += database.extension();
        for (const char* part : {"", "-wal", "-shm"})
            if (fs::exists(suffixed(database, part), ec)) fs::rename(suffixed(database, part), suffixed(kept, part));
        out.kept = kept;
    }
    fs::rename(incoming, database);
    platform::syncFolder(database.parent_path());
    return out;
}

Schedule::Schedule(std::string location, Plan plan) : location_(std::move(location)), plan_(std::move(plan)) {
    thread_ = std::thread([this] { run(); });
}

Schedule::~Schedule() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Schedule::run() {
    auto next = steady_clock::now() + std::min(plan_.every, milliseconds(kFirstBackupAfter));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
        lock.unlock();
        try {
            const Written w = write(location_, plan_.folder);
            char line[64];
            std::snprintf(line, sizeof line, " (%.1f MB in %.1f s)", double(w.bytes) / 1e6, w.seconds);
            log("backup written: " + platform::utf8(w.file) + line);
            prune(plan_.folder, plan_.keep);
        } catch (const std::exception& e) {
            log(std::string("backup failed, to be tried again at the next round: ") + e.what());
        }
        lock.lock();
        next = std::max(next + plan_.every, steady_clock::now());
    }
}

}  // namespace kelvora::backups
