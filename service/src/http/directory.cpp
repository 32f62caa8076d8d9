// The public lists registration reads: specialties and doctors, a page at a time.
#include "http/handlers.h"

#include "http/input.h"
#include "http/reply.h"
#include "http/views.h"

namespace kelvora {
namespace {

// The page's records and where the next page starts.
Reply pageReply(const JsonText& items, bool hasNextPage, int number) {
    JsonWriter w;
    w.beginObject().member("data", items).key("pagination").beginObject();
    w.member("hasNextPage", hasNextPage).member("nextPage", hasNextPage ? number + 1 : 0).member("page", number);
    w.endObject().endObject();
    Reply reply;
    reply.body = w.take().text;
    return reply;
}

}  // namespace

Reply Handlers::specialties(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    const auto found = store_.specialties(page, limit);
    return pageReply(views::specialties(found.items), found.hasNextPage, page);
}

Reply Handlers::doctors(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    const auto found = store_.doctors(page, limit);
    return pageReply(views::doctors(found.items), found.hasNextPage, page);
}

}  // namespace kelvora
