// A doctor's secretaries and their links.
#include "store/postgres/store.h"

#include "domain/clock.h"
#include "domain/team.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using rows::readSecretary;

std::vector<SecretaryItem> PostgresStore::secretaries(int64_t doctorId, SecretaryStatus status) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at FROM secretary_links l"
                      " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = $1 AND l.status = $2"
                      " ORDER BY l.created_at, l.id",
                      doctorId, toText(status));
    std::vector<SecretaryItem> out;
    while (q.step()) out.push_back(readSecretary(q));
    return out;
}

std::optional<SecretaryItem> PostgresStore::loadSecretary(Connection& db, int64_t doctorId, const std::string& userUid,
                                                          int64_t* linkId) {
    Rows q = db.query("SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at, l.id FROM secretary_links l"
                      " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = $1 AND u.uid = $2",
                      doctorId, userUid);
    if (!q.step()) return std::nullopt;
    if (linkId) *linkId = q.integer(6);
    return readSecretary(q);
}

Result<SecretaryItem> PostgresStore::approveSecretary(int64_t doctorId, const std::string& userUid) {
    return write([&](Connection& db) -> Result<SecretaryItem> {
        int64_t linkId = 0;
        auto item = loadSecretary(db, doctorId, userUid, &linkId);
        if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
        if (item->status == SecretaryStatus::Pending) {
            db.query("UPDATE secretary_links SET status = $1, updated_at = $2 WHERE id = $3",
                     toText(SecretaryStatus::Approved), clock::nowIso(), linkId);
            touchWorkspace(db, doctorId);
            item->status = SecretaryStatus::Approved;
        }
        return *item;
    });
}

Result<SecretaryItem> PostgresStore::removeSecretary(int64_t doctorId, const std::string& userUid) {
    return write([&](Connection& db) -> Result<SecretaryItem> {
        int64_t linkId = 0;
        auto item = loadSecretary(db, doctorId, userUid, &linkId);
        if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
        db.query("UPDATE secretary_links SET status = $1, updated_at = $2 WHERE id = $3", toText(SecretaryStatus::Removed),
                 clock::nowIso(), linkId);
        touchWorkspace(db, doctorId);
        item->status = SecretaryStatus::Removed;
        return *item;
    });
}

}  // namespace kelvora
