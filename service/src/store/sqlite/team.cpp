// A doctor's secretaries and their links.
#include "store/sqlite/store.h"

#include "domain/clock.h"
#include "domain/errors.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;

std::vector<SecretaryItem> SqliteStore::secretaries(int64_t doctorId, const std::string& status) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND l.status = ?"
                     " ORDER BY l.created_at, l.id");
    q.with(doctorId, status);
    std::vector<SecretaryItem> out;
    while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)});
    return out;
}

std::optional<SecretaryItem> SqliteStore::loadSecretary(int64_t doctorId, const std::string& userUid, int64_t* linkId) {
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at, l.id FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND u.uid = ?");
    q.with(doctorId, userUid);
    if (!q.step()) return std::nullopt;
    if (linkId) *linkId = q.integer(6);
    return SecretaryItem{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)};
}

Result<SecretaryItem> SqliteStore::approveSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || item->status == "removed") return Refusal::SecretaryNotFound;
    if (item->status == "pending") {
        Statement(db_, "UPDATE secretary_links SET status = 'approved', updated_at = ? WHERE id = ?")
            .with(clock::nowIso(), linkId)
            .run();
        item->status = "approved";
    }
    return *item;
}

Result<SecretaryItem> SqliteStore::removeSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || item->status == "removed") return Refusal::SecretaryNotFound;
    Statement(db_, "UPDATE secretary_links SET status = 'removed', updated_at = ? WHERE id = ?")
        .with(clock::nowIso(), linkId)
        .run();
    item->status = "removed";
    return *item;
}

}  // namespace kelvora
