#pragma once

#include <functional>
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

}  // namespace kelvora::platform
