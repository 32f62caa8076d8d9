#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/opener.h"
#include "commands/opener_gate.h"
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

// Everything that hands a link to the system: the opener, the runner that waits
// for it and the gate that admits the user's actions. Shared by the page's
// command and the public site's hand-over.
struct LinkOpening {
    std::shared_ptr<Opener> opener;
    Runner runner;
    std::shared_ptr<OpenerGate> gate;

    // Starts the opener for url when the gate admits the action and the runner
    // takes the work; done gets the opener's outcome or the refusal.
    void open(std::string url, const platform::UserActivation& activation,
              std::function<void(Result<void>)> done) const;
};

class CommandDispatcher {
public:
    CommandDispatcher(LinkOpening opening, std::string webLinkPrefix);

    // Takes on calls named open_external_url and returns true; for any other
    // name returns false without touching the reply. argsJson is the call's
    // arguments object as JSON text; activation tells whether the user asked.
    bool dispatch(std::string_view command, std::string_view argsJson, const platform::UserActivation& activation,
                  platform::Reply reply) const;

private:
    LinkOpening opening_;
    std::string webLinkPrefix_;
};

}  // namespace kelvora::commands
