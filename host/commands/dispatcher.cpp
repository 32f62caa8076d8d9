#include "commands/dispatcher.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <thread>

#include "commands/external_url.h"

namespace kelvora::commands {
namespace {

Error invalidArgument(std::string_view argument, std::string_view command, std::string_view why) {
    return {"invalid arguments for command " + std::string(command) + ": `" + std::string(argument) + "` " +
            std::string(why)};
}

}  // namespace

Runner oneAtATimeRunner() {
    auto busy = std::make_shared<std::atomic<bool>>(false);
    return [busy](Work work, std::function<void(Result<void>)> done) {
        if (busy->exchange(true)) return false;
        std::thread([busy, work = std::move(work), done = std::move(done)] {
            auto outcome = work();
            busy->store(false);
            done(std::move(outcome));
        }).detach();
        return true;
    };
}

void LinkOpening::open(std::string url, const platform::UserActivation& activation,
                       std::function<void(Result<void>)> done) const {
    // Whatever asks, a link an opener cannot take as it stands never reaches one.
    if (!fitForOpener(url)) return done(Error{std::string(unsupportedUrlText)});
    if (auto admitted = gate->admit(activation); !admitted) return done(std::move(admitted));
    // The reply is shared so that refused work can still settle the call.
    auto settle = std::make_shared<std::function<void(Result<void>)>>(std::move(done));
    const bool started = runner(
        [opener = opener, url = std::move(url)] { return opener->open(url); },
        [settle, gate = gate, activation](Result<void> outcome) {
            if (outcome) gate->opened(activation);
            (*settle)(std::move(outcome));
        });
    if (!started) (*settle)(Error{std::string(openerBusyText)});
}

CommandDispatcher::CommandDispatcher(LinkOpening opening, std::string webLinkPrefix)
    : opening_(std::move(opening)), webLinkPrefix_(std::move(webLinkPrefix)) {}

bool CommandDispatcher::dispatch(std::string_view command, std::string_view argsJson,
                                 const platform::UserActivation& activation, platform::Reply reply) const {
    if (command != openExternalUrlCommand) return false;

    const auto args = nlohmann::json::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object() || !args.contains("url")) {
        reply(invalidArgument("url", command, "is missing"));
        return true;
    }
    const auto& url = args["url"];
    if (!url.is_string()) {
        reply(invalidArgument("url", command, "must be text"));
        return true;
    }
    std::string link = url.get<std::string>();
    if (auto valid = validateExternalUrl(link, webLinkPrefix_); !valid) {
        reply(std::move(valid));  // a refused link never starts a process
        return true;
    }
    // The opener may run for as long as the URL handler likes; the window must
    // keep painting and answering meanwhile, so the wait happens elsewhere.
    opening_.open(std::move(link), activation, std::move(reply));
    return true;
}

}  // namespace kelvora::commands
