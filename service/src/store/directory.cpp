// The public lists registration reads: specialties and doctors, in byte order of their names.
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

namespace {

// Reads one page asked for with limit + 1 rows: the extra row only says that another page follows.
template <class Item, class Read>
Page<Item> pageOf(db::Rows& q, int limit, Read read) {
    Page<Item> out;
    while (q.step()) out.items.push_back(read(q));
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

}  // namespace

Page<Specialty> SqlStore::specialties(int page, int limit) {
    return read([&](Database& db) {
        db::Rows q = db.query(std::string("SELECT id, name FROM specialties ORDER BY name") + db.dialect().byteOrder +
                                  ", id LIMIT ? OFFSET ?",
                              limit + 1, int64_t(page - 1) * limit);
        return pageOf<Specialty>(q, limit, [](const db::Rows& r) { return Specialty{r.integer(0), r.text(1)}; });
    });
}

Page<DoctorListItem> SqlStore::doctors(int page, int limit) {
    return read([&](Database& db) {
        db::Rows q = db.query(std::string("SELECT d.id, u.name, s.name FROM doctors d JOIN users u ON u.id = d.user_id"
                                          " JOIN specialties s ON s.id = d.specialty_id WHERE NOT u.disabled"
                                          " ORDER BY u.name") +
                                  db.dialect().byteOrder + ", d.id LIMIT ? OFFSET ?",
                              limit + 1, int64_t(page - 1) * limit);
        return pageOf<DoctorListItem>(
            q, limit, [](const db::Rows& r) { return DoctorListItem{r.integer(0), r.text(1), r.text(2)}; });
    });
}

}  // namespace kelvora
