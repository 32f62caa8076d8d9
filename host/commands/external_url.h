#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelvora::commands {

inline constexpr std::string_view unsupportedUrlText = "unsupported external URL";
inline constexpr std::string_view appLinkPrefix = "whatsapp://send?phone=";
// The longest link an opener is given, in bytes; the client's links are a few dozen.
inline constexpr std::size_t maxExternalUrlBytes = 2048;

// A link an opener can take as one argument as it stands: no control character
// (a NUL would cut the argument short, a line break split it) and no longer
// than maxExternalUrlBytes.
bool fitForOpener(std::string_view url);

// Succeeds when the link may be handed to the opener (fit for it, one of the
// accepted kinds), otherwise fails with the refusal text. webLinkPrefix is the click-to-chat address followed by "/".
Result<void> validateExternalUrl(std::string_view url, std::string_view webLinkPrefix);

// "exit code: 1"; codes with bit 31 set (Windows NTSTATUS values) in hex: "exit code: 0xc0000005".
std::string formatExitStatus(std::uint32_t code);

// The rejection text for an opener that ended with a non-zero code.
std::string openerExitedText(std::string_view statusText);

}  // namespace kelvora::commands
