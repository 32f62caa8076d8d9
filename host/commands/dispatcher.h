#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/opener.h"
#include "platform/bridge.h"

namespace kelvora::commands {

inline constexpr std::string_view openExternalUrlCommand = "open_external_url";

inline constexpr std::string_view openerBusyText = "another external link is still being opened";

// Runs blocking work away from the window's event loop and hands its outcome to
// done; false when it refuses the work.
using Work = std::function<Result<void>()>;
using Runner = std::function<bool(Work work, std::function<void(Result<void>)> done)>;

// Runs one piece of work at a time, on a short-lived thread of its own, and
// refuses any offered while the last one still runs: a page cannot start fifty
// browsers or keep a hundred openers waiting. The next may start before done runs.
Runner oneAtATimeRunner();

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
