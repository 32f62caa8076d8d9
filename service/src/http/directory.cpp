// The public lists registration reads: specialties and doctors, a page at a time.
#include "http/handlers.h"

#include "http/input.h"
#include "http/reply.h"

namespace kelvora {
namespace {

template <class T, class F>
Reply pageReply(const Page<T>& page, int number, F view) {
    Json items = Json::array();
    for (const auto& item : page.items) items.push_back(view(item));
    return {200, {{"data", std::move(items)},
                  {"pagination", {{"page", number}, {"hasNextPage", page.hasNextPage},
                                  {"nextPage", page.hasNextPage ? number + 1 : 0}}}}};
}

}  // namespace

Reply Handlers::specialties(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    return pageReply(store_.specialties(page, limit), page,
                     [](const Specialty& s) { return Json{{"id", s.id}, {"name", s.name}}; });
}

Reply Handlers::doctors(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    return pageReply(store_.doctors(page, limit), page, [](const DoctorListItem& d) {
        return Json{{"id", d.id}, {"name", d.name}, {"specialty", d.specialty}};
    });
}

}  // namespace kelvora
