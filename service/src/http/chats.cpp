// The desk's chats and their messages.
#include "http/handlers.h"

#include "domain/errors.h"
#include "domain/rules.h"
#include "http/input.h"
#include "http/reply.h"
#include "http/views.h"

namespace kelvora {
namespace {

constexpr int kMessageLimit = 200;

}  // namespace

Reply Handlers::chats(Ctx& c) {
    return dataReply(views::chats(store_.chats(c.caller->doctorId)));
}

Reply Handlers::openChat(Ctx& c) {
    BodyReader r(c.body);
    const std::string peer = r.text("peerUid", 64);
    if (r.failed() || !rules::isSafeToken(peer, 64)) return refusalReply(Refusal::InvalidRequest);
    auto result = store_.openPatientChat(c.caller->doctorId, peer);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::chat(result.value().first), result.value().second.created ? 201 : 200);
}

Reply Handlers::openSupportChat(Ctx& c) {
    auto [chat, created] = store_.openSupportChat(c.caller->doctorId);
    return dataReply(views::chat(chat), created.created ? 201 : 200);
}

Reply Handlers::chatMessages(Ctx& c) {
    const auto id = rules::parseId(std::string_view(c.req.pathParameter));
    if (!id) return refusalReply(Refusal::ChatNotFound);
    const int limit = queryInt(c.req, "limit", kMessageLimit, 1, kMessageLimit);
    auto result = store_.messages(c.caller->doctorId, *id, limit);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::messages(result.value()));
}

Reply Handlers::sendMessage(Ctx& c) {
    const auto id = rules::parseId(std::string_view(c.req.pathParameter));
    if (!id) return refusalReply(Refusal::ChatNotFound);
    BodyReader r(c.body);
    MessagePost post;
    post.doctorId = c.caller->doctorId;
    post.chatId = *id;
    // The desk speaks with the doctor's identity, whoever of the staff types.
    post.authorUid = c.caller->doctorUid;
    post.sentBy = c.caller->user.id;
    post.text = rules::trim(r.lines("text", 8000));
    post.clientMessageId = r.text("clientMessageId", 200, false);
    if (r.failed() || post.text.empty() ||
        (!post.clientMessageId.empty() && !rules::isSafeToken(post.clientMessageId, 200)))
        return refusalReply(Refusal::InvalidRequest);
    auto result = store_.postMessage(post);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::message(result.value().first), result.value().second.created ? 201 : 200);
}

}  // namespace kelvora
