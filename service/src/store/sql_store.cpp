// Changes a desk made offline, kept per record so that an older one arriving late is not applied
// over a newer one (domain/replay.h).
#include "domain/clock.h"
#include "domain/replay.h"
#include "store/sql_store.h"

namespace kelvora {

bool SqlStore::newerChangeApplied(Database& db, int64_t doctorId, const std::string& record, const ChangeMark& change) {
    db::Rows q = db.query("SELECT change_id, desk, made_at FROM applied_changes WHERE doctor_id = ? AND record = ?"
                          " AND (change_id = ? OR desk = ?)",
                          doctorId, record, change.id, change.desk);
    while (q.step()) {
        const ChangeMark applied{q.text(0), q.text(1), q.optionalInteger(2)};
        if (isOlderChange(change, applied)) return true;
    }
    return false;
}

void SqlStore::keepAppliedChange(Database& db, int64_t doctorId, const std::string& record, const ChangeMark& change) {
    db.run("INSERT INTO applied_changes (doctor_id, record, change_id, desk, made_at, applied_at) VALUES (?, ?, ?, ?, ?, ?)",
           doctorId, record, change.id, change.desk, change.madeAt, clock::nowIso());
}

}  // namespace kelvora
