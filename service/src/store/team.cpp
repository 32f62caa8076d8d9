// A doctor's secretaries and their links.
#include "domain/clock.h"
#include "domain/team.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

std::vector<SecretaryItem> SqlStore::secretaries(int64_t doctorId, SecretaryStatus status) {
    return read([&](Database& db) {
        db::Rows q = db.query("SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at FROM secretary_links l"
                              " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND l.status = ?"
                              " ORDER BY l.created_at, l.id",
                              doctorId, toText(status));
        std::vector<SecretaryItem> out;
        while (q.step()) out.push_back(rows::readSecretary(q));
        return out;
    });
}

std::optional<SecretaryItem> SqlStore::loadSecretary(Database& db, int64_t doctorId, const std::string& userUid,
                                                     int64_t* linkId) {
    db::Rows q = db.query("SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at, l.id FROM secretary_links l"
                          " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND u.uid = ?",
                          doctorId, userUid);
    if (!q.step()) return std::nullopt;
    if (linkId) *linkId = q.integer(6);
    return rows::readSecretary(q);
}

Result<SecretaryItem> SqlStore::approveSecretary(int64_t doctorId, const std::string& userUid) {
    return write([&](Database& db) -> Result<SecretaryItem> {
        int64_t linkId = 0;
        auto item = loadSecretary(db, doctorId, userUid, &linkId);
        if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
        if (item->status == SecretaryStatus::Pending) {
            db.run("UPDATE secretary_links SET status = ?, updated_at = ? WHERE id = ?", toText(SecretaryStatus::Approved),
                   clock::nowIso(), linkId);
            touchWorkspace(db, doctorId);
            item->status = SecretaryStatus::Approved;
        }
        return *item;
    });
}

Result<SecretaryItem> SqlStore::removeSecretary(int64_t doctorId, const std::string& userUid) {
    return write([&](Database& db) -> Result<SecretaryItem> {
        int64_t linkId = 0;
        auto item = loadSecretary(db, doctorId, userUid, &linkId);
        if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
        db.run("UPDATE secretary_links SET status = ?, updated_at = ? WHERE id = ?", toText(SecretaryStatus::Removed),
               clock::nowIso(), linkId);
        touchWorkspace(db, doctorId);
        item->status = SecretaryStatus::Removed;
        return *item;
    });
}

}  // namespace kelvora
