#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assets/table.h"
#include "base/result.h"
#include "platform/window.h"

namespace kelvora::app {

inline constexpr int defaultIconSize = 32;
using IconPixels = std::array<std::uint8_t, defaultIconSize * defaultIconSize * 4>;  // 8-bit RGBA

// Everything the host needs, fixed at build time and built once per run.
struct AppContext {
    std::string productName;
    std::string version;
    std::string applicationId;
    std::string scheme;  // "kelvora"
    std::string schemeHost;  // "localhost"
    std::string origin;  // scheme + "://" + host, where the page's storage lives
    std::string publicSiteOrigin;  // navigations here go to the system browser
    std::string webLinkPrefix;  // click-to-chat address + "/"
    platform::WindowConfig mainWindow;
    std::string securityPolicy;  // host policy before script hashes
    const assets::EmbeddedTable* embeddedFiles = nullptr;
    IconPixels defaultIcon{};
};

// Fails when the settings or the table cannot make a working context (a
// malformed origin, a table without index.html).
Result<AppContext> buildContext(const assets::EmbeddedTable& table);

// "https://kelvora.com/path" -> "https://kelvora.com"; empty when not an origin-bearing URL.
std::string originOf(std::string_view url);

}  // namespace kelvora::app
