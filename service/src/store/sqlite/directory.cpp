// The public lists registration reads: specialties and doctors.
#include "store/sqlite/store.h"

#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;

Page<Specialty> SqliteStore::specialties(int page, int limit) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT id, name FROM specialties ORDER BY name, id LIMIT ? OFFSET ?");
    q.with(limit + 1, int64_t(page - 1) * limit);
    Page<Specialty> out;
    while (q.step()) out.items.push_back({q.integer(0), q.text(1)});
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

Page<DoctorListItem> SqliteStore::doctors(int page, int limit) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT d.id, u.name, s.name FROM doctors d JOIN users u ON u.id = d.user_id"
                     " JOIN specialties s ON s.id = d.specialty_id WHERE u.disabled = 0"
                     " ORDER BY u.name, d.id LIMIT ? OFFSET ?");
    q.with(limit + 1, int64_t(page - 1) * limit);
    Page<DoctorListItem> out;
    while (q.step()) out.items.push_back({q.integer(0), q.text(1), q.text(2)});
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

}  // namespace kelvora
