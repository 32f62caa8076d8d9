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

CommandDispatcher::CommandDispatcher(std::shared_ptr<Opener> opener, std::string webLinkPrefix, Runner runner)
    : opener_(std::move(opener)), webLinkPrefix_(std::move(webLinkPrefix)), runner_(std::move(runner)) {}

bool CommandDispatcher::dispatch(std::string_view command, std::string_view argsJson, platform::Reply reply) const {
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
    // The reply is shared so that refused work can still settle the call.
    auto settle = std::make_shared<platform::Reply>(std::move(reply));
    const bool started = runner_([opener = opener_, link = std::move(link)] { return opener->open(link); },
                                 [settle](Result<void> outcome) { (*settle)(std::move(outcome)); });
    if (!started) (*settle)(Error{std::string(openerBusyText)});
    return true;
}

}  // namespace kelvora::commands
