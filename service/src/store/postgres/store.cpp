#include "store/postgres/store.h"

#include "domain/clock.h"
#include "store/postgres/migrations.h"

namespace kelvora {

PostgresStore::PostgresStore(const std::string& uri, int connections) : pool_(uri, connections) {
    auto c = pool_.acquire();
    pg::migrate(*c);
}

bool PostgresStore::newerChangeApplied(pg::Connection& db, int64_t doctorId, const std::string& record,
                                       const ChangeMark& change) {
    pg::Rows q = db.query("SELECT change_id, desk, made_at FROM applied_changes WHERE doctor_id = $1 AND record = $2"
                          " AND (change_id = $3 OR desk = $4)",
                          doctorId, record, change.id, change.desk);
    while (q.step()) {
        const ChangeMark applied{q.text(0), q.text(1), q.isNull(2) ? std::nullopt : std::optional<int64_t>(q.integer(2))};
        if (isOlderChange(change, applied)) return true;
    }
    return false;
}

void PostgresStore::keepAppliedChange(pg::Connection& db, int64_t doctorId, const std::string& record,
                                      const ChangeMark& change) {
    db.query("INSERT INTO applied_changes (doctor_id, record, change_id, desk, made_at, applied_at)"
             " VALUES ($1, $2, $3, $4, $5, $6)",
             doctorId, record, change.id, change.desk, change.madeAt, clock::nowIso());
}

}  // namespace kelvora
