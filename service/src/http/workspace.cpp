// The signed-in desk's snapshot.
#include "http/handlers.h"

#include "domain/clock.h"
#include "http/reply.h"
#include "http/server.h"
#include "http/views.h"

namespace kelvora {

Reply Handlers::workspace(Ctx& c) {
    const std::string today = clock::todayInClinic();
    const std::string windowStart = clock::addDays(today, -config_.workspaceWindowDays);
    return dataReply(views::workspace(store_.workspace(*c.caller, today, windowStart)));
}

}  // namespace kelvora
