#pragma once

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

// A page call of invoke(command, args). Returns false when the command is not
// the dispatcher's; the shell then rejects it as an unknown command.
using CommandHandler = std::function<bool(std::string_view command, std::string_view argsJson, Reply reply)>;

// One call of invoke(command, args) as a backend read it from the page's message.
struct PageCall {
    std::string command;
    std::string argsJson;  // the arguments object as JSON text
};

// The page's message as the bridge script sends it: the JSON text
// {"command": "...", "args": ...}; nullopt when it is anything else.
std::optional<PageCall> readPageCall(std::string_view messageJson);

// What every backend does with a message from the page: refuses it unless the
// sending page (pageUri) is on the private origin, rejects a message that held
// no call (nullopt), hands the call to dispatch and rejects a command no
// dispatcher takes.
void deliverCall(std::string_view origin, std::string_view pageUri, const std::optional<PageCall>& call,
                 const CommandHandler& dispatch, const Reply& reply);

// The backend's way for the page to post a message, defined by each backend:
// a JavaScript expression giving a function (message text) -> promise that the
// backend's Reply settles. The bridge script is built around it above this layer.
std::string pagePostFunction();

}  // namespace kelvora::platform
