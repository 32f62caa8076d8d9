// Small admin commands a demo needs: a patient's or support's message, publication, account switches.
#include "commands/commands.h"

#include <cstdio>

#include "domain/rules.h"

namespace kelvora::commands {
namespace {

std::optional<User> accountFor(Store& store, const Args& a) {
    const std::string identifier = value(a, "identifier", "");
    const bool email = identifier.find('@') != std::string::npos;
    auto user = store.findUserByLogin(email ? rules::emailKey(identifier) : "", email ? "" : rules::phoneDigits(identifier));
    if (!user) std::fprintf(stderr, "kelvora-service: no account for that identifier\n");
    return user;
}

}  // namespace

int postMessage(const Args& a) {
    auto store = storeFor(a);
    const auto chat = rules::parseId(std::string_view(value(a, "chat", "")));
    const std::string text = rules::trim(value(a, "text", ""));
    if (!chat || text.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    MessagePost post;
    post.chatId = *chat;
    post.text = text;
    auto result = store->postMessage(post);
    if (!result.ok()) {
        std::fprintf(stderr, "kelvora-service: %s\n", std::string(refusalText(result.refusal())).c_str());
        return 1;
    }
    std::printf("Message %lld posted by %s\n", (long long)result.value().first.id, result.value().first.authorId.c_str());
    return 0;
}

int accountCommand(const Args& a) {
    auto store = storeFor(a);
    const auto user = accountFor(*store, a);
    if (!user) return 1;
    std::optional<Refusal> refusal;
    if (a.command == "publish-doctor" || a.command == "unpublish-doctor") {
        auto r = store->setPublication(
            user->uid, a.command == "publish-doctor" ? PublicationStatus::Approved : PublicationStatus::Pending);
        if (!r.ok()) refusal = r.refusal();
    } else if (a.command == "disable-account" || a.command == "enable-account") {
        auto r = store->setDisabled(user->uid, a.command == "disable-account");
        if (!r.ok()) refusal = r.refusal();
    } else {
        auto r = store->endSessions(user->uid);
        if (r.ok()) std::printf("%d session(s) ended\n", r.value());
    }
    if (refusal) {
        std::fprintf(stderr, "kelvora-service: %s\n", std::string(refusalText(*refusal)).c_str());
        return 1;
    }
    std::printf("Done: %s for %s\n", a.command.c_str(), user->uid.c_str());
    return 0;
}

}  // namespace kelvora::commands
