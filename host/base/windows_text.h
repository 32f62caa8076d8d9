#pragma once

// UTF-8 (the host's own text) to and from UTF-16 (Windows' calls). Windows only.

#include <string>
#include <string_view>

namespace kelvora {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace kelvora
