// The public lists registration reads: specialties and doctors.
#include "store/postgres/store.h"

#include "store/postgres/rows.h"

namespace kelvora {

using pg::Rows;

namespace {

// Reads one page asked for with limit + 1 rows: the extra row only says that another page follows.
template <class Item, class Read>
Page<Item> pageOf(Rows& q, int limit, Read read) {
    Page<Item> out;
    while (q.step()) out.items.push_back(read(q));
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

}  // namespace

Page<Specialty> PostgresStore::specialties(int page, int limit) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT id, name FROM specialties ORDER BY name COLLATE \"C\", id LIMIT $1 OFFSET $2", limit + 1,
                      int64_t(page - 1) * limit);
    return pageOf<Specialty>(q, limit, [](const Rows& r) { return Specialty{r.integer(0), r.text(1)}; });
}

Page<DoctorListItem> PostgresStore::doctors(int page, int limit) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT d.id, u.name, s.name FROM doctors d JOIN users u ON u.id = d.user_id"
                      " JOIN specialties s ON s.id = d.specialty_id WHERE NOT u.disabled"
                      " ORDER BY u.name COLLATE \"C\", d.id LIMIT $1 OFFSET $2",
                      limit + 1, int64_t(page - 1) * limit);
    return pageOf<DoctorListItem>(q, limit,
                                  [](const Rows& r) { return DoctorListItem{r.integer(0), r.text(1), r.text(2)}; });
}

}  // namespace kelvora
