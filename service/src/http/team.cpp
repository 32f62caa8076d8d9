// A doctor's secretaries: the approved, the waiting, approval and removal.
#include "http/handlers.h"

#include "domain/errors.h"
#include "domain/rules.h"
#include "http/reply.h"
#include "http/views.h"

namespace kelvora {

Reply Handlers::approvedSecretaries(Ctx& c) {
    return dataReply(views::secretaries(store_.secretaries(c.caller->doctorId, SecretaryStatus::Approved)));
}

Reply Handlers::pendingSecretaries(Ctx& c) {
    return dataReply(views::secretaries(store_.secretaries(c.caller->doctorId, SecretaryStatus::Pending)));
}

Reply Handlers::approveSecretary(Ctx& c) {
    const std::string uid = c.req.pathParameter;
    if (!rules::isSafeToken(uid, 64)) return refusalReply(Refusal::SecretaryNotFound);
    return answer(store_.approveSecretary(c.caller->doctorId, uid), views::secretary);
}

Reply Handlers::removeSecretary(Ctx& c) {
    const std::string uid = c.req.pathParameter;
    if (!rules::isSafeToken(uid, 64)) return refusalReply(Refusal::SecretaryNotFound);
    return answer(store_.removeSecretary(c.caller->doctorId, uid), views::secretary);
}

}  // namespace kelvora
