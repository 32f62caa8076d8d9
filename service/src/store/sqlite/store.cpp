#include "store/sqlite/store.h"

#include "domain/clock.h"
#include "store/sqlite/migrations.h"

namespace kelvora {

SqliteStore::SqliteStore(const std::string& path) : db_(path) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA synchronous = NORMAL");
    sql::migrate(db_);
}

bool SqliteStore::newerChangeApplied(int64_t doctorId, const std::string& record, const ChangeMark& change) {
    sql::Statement q(db_, "SELECT change_id, desk, made_at FROM applied_changes WHERE doctor_id = ? AND record = ?"
                          " AND (change_id = ? OR desk = ?)");
    q.with(doctorId, record, change.id, change.desk);
    while (q.step()) {
        const ChangeMark applied{q.text(0), q.text(1), q.isNull(2) ? std::nullopt : std::optional<int64_t>(q.integer(2))};
        if (isOlderChange(change, applied)) return true;
    }
    return false;
}

void SqliteStore::keepAppliedChange(int64_t doctorId, const std::string& record, const ChangeMark& change) {
    sql::Statement(db_, "INSERT INTO applied_changes (doctor_id, record, change_id, desk, made_at, applied_at)"
                        " VALUES (?, ?, ?, ?, ?, ?)")
        .with(doctorId, record, change.id, change.desk, change.madeAt, clock::nowIso())
        .run();
}

}  // namespace kelvora
