#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/opener.h"
#include "platform/bridge.h"

namespace kelvora::commands {

inline constexpr std::string_view openExternalUrlCommand = "open_external_url";

// Runs a blocking job away from the window's event loop.
using Runner = std::function<void(std::function<void()> job)>;

// Runs each job on its own short-lived thread.
Runner detachedThreadRunner();

class CommandDispatcher {
public:
    CommandDispatcher(std::shared_ptr<Opener> opener, std::string webLinkPrefix, Runner runner);

    // Takes on calls named open_external_url and returns true; for any other
    // name returns false without touching the reply. argsJson is the call's
    // arguments object as JSON text.
    bool dispatch(std::string_view command, std::string_view argsJson, platform::Reply reply) const;

private:
    std::shared_ptr<Opener> opener_;
    std::string webLinkPrefix_;
    Runner runner_;
};

}  // namespace kelvora::commands
