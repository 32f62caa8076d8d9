#pragma once

#include <string>
#include <string_view>

namespace kelvora::commands {

// The page's bridge object, written once for every backend. It runs at
// document start in the top frame of the private origin and defines invoke.
// `post` is the backend's part: a JavaScript expression, evaluated once before
// any page script, giving a function that takes the message { command, args }
// and returns a promise the host settles, resolved with nothing or rejected
// with the refusal text.
std::string bridgeScript(std::string_view origin, std::string_view post);

}  // namespace kelvora::commands
