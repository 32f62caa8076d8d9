#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/bridge.h"
#include "platform/scheme.h"
#include "platform/window.h"

namespace kelvora::platform {

// What becomes of a navigation the page starts: followed inside the window,
// handed to the system browser instead, saved as a file (after the user has
// chosen where), or refused.
enum class NavigationVerdict { follow, openInBrowser, download, refuse };
using NavigationRule = std::function<NavigationVerdict(std::string_view uri)>;

// Main-frame navigations judged openInBrowser are given here, with the user's
// action behind them, instead of being followed: the window stays on the
// private scheme.
using ExternalNavigationHandler = std::function<void(std::string url, const UserActivation& activation)>;

// The watch the host keeps over the page's process from outside it. The
// engine's own memory check runs on the page's main thread and cannot fire
// while one long task runs; the host's watch ends a page past the ceiling, or
// one that has not answered for the spell, and shows the portal again.
struct PageLimits {
    std::size_t memoryCeilingMiB = 1536;  // the portal's page stays far below; a runaway page reached 4.4 GB
    std::chrono::seconds unresponsiveSpell{10};  // the board's heaviest render takes about a second
};

// What the watch makes of the page's process at one look.
enum class PageVerdict { fine, overCeiling, unresponsive };
PageVerdict judgePage(const PageLimits& limits, std::uint64_t footprintBytes,
                      std::chrono::steady_clock::duration unresponsiveFor);

// Everything a backend needs to know of the program; app/ fills it in.
struct ShellConfig {
    std::string applicationId;  // the platform's name for the program, and the window icon's name
    std::string dataFolder;  // under the user's data and cache folders: the page's storage lives there
    std::string scheme;  // the private scheme, "kelvora"
    std::string schemeHost;  // the one host it serves, "localhost"
    WindowConfig window;
    std::string bridgeScript;  // defines the page's bridge object around pagePostFunction()
    SchemeHandler serveScheme;
    CommandHandler dispatch;
    NavigationRule judgeNavigation;
    ExternalNavigationHandler openInBrowser;
    std::size_t longestSchemePath = 0;  // a longer request path is refused before any work
    PageLimits pageLimits;

    // scheme + "://" + host, where the page's storage lives.
    std::string origin() const { return scheme + "://" + schemeHost; }
};

// The whole of what the host asks of a window-shell platform. One backend per
// platform (gtk/ here; a WebView2 backend on Windows).
class Shell {
public:
    virtual ~Shell() = default;

    // Creates the main window and its web view showing the configured content,
    // then runs the event loop until the window is closed. Gives the exit
    // status, or fails when the application or its window cannot be built.
    virtual Result<int> run() = 0;
};

std::unique_ptr<Shell> createShell(ShellConfig config);

}  // namespace kelvora::platform
