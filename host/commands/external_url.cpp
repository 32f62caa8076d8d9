#include "commands/external_url.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kelvora::commands {
namespace {

std::optional<std::string_view> stripKnownPrefix(std::string_view url, std::string_view webLinkPrefix) {
    if (url.starts_with(appLinkPrefix)) return url.substr(appLinkPrefix.size());
    if (!webLinkPrefix.empty() && url.starts_with(webLinkPrefix)) return url.substr(webLinkPrefix.size());
    return std::nullopt;
}

bool allAsciiDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool fitForOpener(std::string_view url) {
    return url.size() <= maxExternalUrlBytes &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Result<void> validateExternalUrl(std::string_view url, std::string_view webLinkPrefix) {
    if (!fitForOpener(url)) return Error{std::string(unsupportedUrlText)};
    const auto rest = stripKnownPrefix(url, webLinkPrefix);
    if (!rest) return Error{std::string(unsupportedUrlText)};
    const auto phone = rest->substr(0, rest->find('?'));
    if (phone.size() < 8 || phone.size() > 15 || !allAsciiDigits(phone)) return Error{std::string(unsupportedUrlText)};
    return {};
}

std::string formatExitStatus(std::uint32_t code) {
    char digits[16];
    if (code & 0x8000'0000u) std::snprintf(digits, sizeof digits, "0x%x", static_cast<unsigned>(code));
    else std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(code));
    return "exit code: " + std::string(digits);
}

std::string openerExitedText(std::string_view statusText) {
    return "external opener exited with status: " + std::string(statusText);
}

}  // namespace kelvora::commands
