// The page's link for open_external_url, as any bytes: the validator must never
// crash, must refuse with the one refusal text, and whatever it lets through to
// the opener must be one of the two link kinds with a phone part of 8 to 15 digits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/external_url.h"

namespace {

constexpr std::string_view webLinkPrefix = "https://wa.me/";

bool acceptable(std::string_view url) {
    for (const auto prefix : {kelvora::commands::appLinkPrefix, webLinkPrefix}) {
        if (!url.starts_with(prefix)) continue;
        const auto rest = url.substr(prefix.size());
        const auto phone = rest.substr(0, rest.find('?'));
        if (phone.size() < 8 || phone.size() > 15) return false;
        for (const char c : phone)
            if (c < '0' || c > '9') return false;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto verdict = kelvora::commands::validateExternalUrl(url, webLinkPrefix);
    if (verdict.has_value() != acceptable(url)) std::abort();
    if (!verdict && verdict.error().message != kelvora::commands::unsupportedUrlText) std::abort();
    return 0;
}
