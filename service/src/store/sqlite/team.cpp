// A doctor's secretaries and their links.
#include "store/sqlite/store.h"

#include "domain/clock.h"
#include "domain/team.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;

using rows::readSecretary;

std::vector<SecretaryItem> SqliteStore::secretaries(int64_t doctorId, SecretaryStatus status) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND l.status = ?"
                     " ORDER BY l.created_at, l.id");
    q.with(doctorId, toText(status));
    std::vector<SecretaryItem> out;
    while (q.step()) out.push_back(readSecretary(q));
    return out;
}

std::optional<SecretaryItem> SqliteStore::loadSecretary(int64_t doctorId, const std::string& userUid, int64_t* linkId) {
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at, l.id FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND u.uid = ?");
    q.with(doctorId, userUid);
    if (!q.step()) return std::nullopt;
    if (linkId) *linkId = q.integer(6);
    return readSecretary(q);
}

Result<SecretaryItem> SqliteStore::approveSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
    if (item->status == SecretaryStatus::Pending) {
        Statement(db_, "UPDATE secretary_links SET status = ?, updated_at = ? WHERE id = ?")
            .with(toText(SecretaryStatus::Approved), clock::nowIso(), linkId)
            .run();
        touchWorkspace(doctorId);
        item->status = SecretaryStatus::Approved;
    }
    tx.commit();
    return *item;
}

Result<SecretaryItem> SqliteStore::removeSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || !isOnDesk(item->status)) return Refusal::SecretaryNotFound;
    Statement(db_, "UPDATE secretary_links SET status = ?, updated_at = ? WHERE id = ?")
        .with(toText(SecretaryStatus::Removed), clock::nowIso(), linkId)
        .run();
    touchWorkspace(doctorId);
    tx.commit();
    item->status = SecretaryStatus::Removed;
    return *item;
}

}  // namespace kelvora
