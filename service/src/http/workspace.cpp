// The signed-in desk's snapshot, tagged so that a desk's reload of an unchanged one costs no body.
#include "http/handlers.h"

#include <string_view>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "http/reply.h"
#include "http/server.h"
#include "http/views.h"

namespace kelvora {
namespace {

// Raised whenever the Workspace answer changes shape, so that no copy kept by a client under an
// older tag is taken for the new answer.
constexpr int kWorkspaceFormat = 1;

// Everything the answer is made of: the doctor's data (named by the store's stamp), the caller as
// the answer shows them (read with the session already), and the day the metrics count and the
// appointments' window start from. Weak, since the same content may travel compressed or not.
std::string workspaceTag(const Caller& c, const std::string& stamp, const std::string& today, const ServiceConfig& config) {
    const Json parts = {kWorkspaceFormat, stamp,        c.doctorId,    c.user.uid,
                        toText(c.user.role), c.user.name, c.user.email, c.user.phone,
                        c.doctorName,     today,        config.workspaceWindowDays, config.workspaceAheadDays};
    return "W/\"" + crypto::digest(parts.dump(-1, ' ', false, Json::error_handler_t::replace)).substr(0, 32) + "\"";
}

// Whether an If-None-Match field value (a list of entity tags, or "*") names `tag`, compared weakly.
bool ifNoneMatchHolds(std::string_view field, std::string_view tag) {
    // Weak comparison: W/ is ignored on both sides.
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    size_t pos = 0;
    while (pos < field.size()) {
        const char ch = field[pos];
        if (ch == ' ' || ch == '\t' || ch == ',') {
            ++pos;
            continue;
        }
        if (ch == '*') return true;  // any current answer
        if (field.substr(pos, 2) == "W/") pos += 2;
        // An entity tag is a quoted string without escapes; it may hold commas.
        if (pos >= field.size() || field[pos] != '"') return false;  // not a list of tags: no match
        const size_t close = field.find('"', pos + 1);
        if (close == std::string_view::npos) return false;
        if (field.substr(pos, close - pos + 1) == tag) return true;
        pos = close + 1;
    }
    return false;
}

}  // namespace

Reply Handlers::workspace(Ctx& c) {
    const std::string today = clock::todayInClinic();
    // Read before the body: a write landing in between leaves a newer body under an older tag,
    // which the next reload replaces, never an older body under a newer tag.
    const std::string tag = workspaceTag(*c.caller, store_.workspaceStamp(c.caller->doctorId), today, config_);
    for (const std::string& condition : c.req.headerValues("If-None-Match")) {
        if (!ifNoneMatchHolds(condition, tag)) continue;
        Reply unchanged(304, nullptr);
        unchanged.etag = tag;
        return unchanged;
    }
    const std::string windowStart = clock::addDays(today, -config_.workspaceWindowDays);
    const std::string windowEnd = clock::addDays(today, config_.workspaceAheadDays);
    Reply reply = dataReply(views::workspace(store_.workspace(*c.caller, today, windowStart, windowEnd)));
    reply.etag = tag;
    return reply;
}

}  // namespace kelvora
