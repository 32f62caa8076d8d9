#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelvora::platform {

// Settles the page's promise: a value resolves it with nothing, an error
// rejects it with the error's message. Callable from any thread; the backend
// carries it to the page.
using Reply = std::function<void(Result<void> outcome)>;

// The user's own action behind a page call or a navigation, as the backend saw
// it: whether the page had the user's activation at the time, and which of the
// user's clicks and key presses in the window it came after (a number that grows
// with each one), so that one action can be told from the next.
struct UserActivation {
    bool active = false;
    std::uint64_t action = 0;
};

// A page call of invoke(command, args). Returns false when the command is not
// the dispatcher's; the shell then rejects it as an unknown command.
using CommandHandler = std::function<bool(std::string_view command, std::string_view argsJson,
                                          const UserActivation& activation, Reply reply)>;

// The largest message the page may send, in bytes of its JSON text. The one
// command's link fits many times over; anything larger is refused before it is
// read, so that no call can make the host copy megabytes.
inline constexpr std::size_t maxPageMessageBytes = 8 * 1024;
inline constexpr std::string_view pageMessageTooLargeText = "command call too large";

// One call of invoke(command, args) as a backend read it from the page's message.
struct PageCall {
    std::string command;
    std::string argsJson;  // the arguments object as JSON text
};

// The page's message as the bridge script sends it: the JSON text
// {"command": "...", "args": ...}; nullopt when it is anything else.
std::optional<PageCall> readPageCall(std::string_view messageJson);

// What every backend does with a message from the page: refuses it unless the
// sending page (pageUri) is on the private origin, refuses one larger than
// maxPageMessageBytes before reading it, rejects a message that holds no call,
// hands the call with the user's activation to dispatch and rejects a command
// no dispatcher takes.
void deliverCall(std::string_view origin, std::string_view pageUri, std::string_view messageJson,
                 const UserActivation& activation, const CommandHandler& dispatch, const Reply& reply);

// The backend's way for the page to post a message, defined by each backend:
// a JavaScript expression giving a function (message text) -> promise that the
// backend's Reply settles. The bridge script is built around it above this layer.
std::string pagePostFunction();

}  // namespace kelvora::platform
