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
static_assert(sizeof(IconPixels) == 4096, "the default icon is 32 x 32 pixels of 4 bytes");

// The logo (resources/kelvora.svg) rasterised at defaultIconSize when the host is built.
const IconPixels& defaultIconPixels();

// Everything the host needs, fixed at build time and built once per run.
struct AppContext {
    std::string version;  // the executable's version resource gives the same, both from the project's version
    std::string applicationId;
    std::string scheme;  // "kelvora"
    std::string schemeHost;  // "localhost"
    std::string origin;  // scheme + "://" + host, where the page's storage lives
    std::string publicSiteOrigin;  // navigations here go to the system browser
    std::string webLinkPrefix;  // click-to-chat address + "/"
    platform::WindowConfig mainWindow;
    std::string securityPolicy;  // host policy before script hashes
    const assets::EmbeddedTable* embeddedFiles = nullptr;
    // For a backend whose platform takes the window's icon as pixels (WebView2 windows
    // do); GTK 4 takes the icon theme's name instead, the one the desktop entry installs.
    IconPixels defaultIcon{};
};

// Fails when the settings or the table cannot make a working context (a
// malformed origin, a table without index.html).
Result<AppContext> buildContext(const assets::EmbeddedTable& table);

// "https://kelvora.com/path" -> "https://kelvora.com"; empty when not an origin-bearing URL.
std::string originOf(std::string_view url);

}  // namespace kelvora::app
