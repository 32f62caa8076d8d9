#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::platform {

// Settles the page's promise: nullopt resolves with no value, a text rejects.
// Callable from any thread; the backend carries it to the page.
using Reply = std::function<void(std::optional<std::string> error)>;

// A page call of invoke(command, args). Returns false when the command is not
// the dispatcher's; the shell then rejects it as an unknown command.
using CommandHandler = std::function<bool(std::string_view command, std::string_view argsJson, Reply reply)>;

}  // namespace kelvora::platform
