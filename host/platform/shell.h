#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// How the engine is set up for the one page the host shows. Each member is a
// choice measured in bench/host, alone on the engine's defaults and as the one
// left out of the host's own (start, peak memory and CPU time of every process,
// the board's first render with 5,000 appointments); on only where it paid.
// The first four each take GL out of one step; any one of the last three alone
// already gives the board's first render at about 0.33x the defaults.
struct EngineChoices {
    bool softwareRendering = true;  // window drawn by cairo: -13 % memory alone; left out, start +2 to +10 %
    bool noCompositing = true;  // page drawn without GL layers: board's first render -61 % alone
    bool noWindowGL = true;  // GTK sets up no GL on opening the display: start -21 to -28 %, memory -20 % alone
    bool noDmabufRenderer = true;  // no GPU buffer setup before the page's process starts: left out, start +5 to +8 %
    bool documentCache = false;  // measured: no gain (start 0.98-1.13x, memory 1.00x)
    bool noPageCache = false;  // measured: no gain (the page never navigates away, so the cache stays empty)
    bool noWebGL = false;  // measured: no gain (the page never asks for a GL context)
    bool noMedia = false;  // measured: no gain (media players start only on use)
};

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
    EngineChoices engine;

    // scheme + "://" + host, where the page's storage lives.
    std::string origin() const { return scheme + "://" + schemeHost; }
};

// What the save dialog shows when it opens: the folder and the file name it proposes.
struct SaveDialog {
    std::string folder;
    std::string name;
};

// How the user answered the save dialog. No path: the download is cancelled.
// overwriteConfirmed: the dialog itself asked before replacing an existing file.
struct SaveAnswer {
    std::optional<std::string> path;
    bool overwriteConfirmed = false;
};
using SaveDialogAnswerer = std::function<SaveAnswer(const SaveDialog& shown)>;

// The whole of what the host asks of a window-shell platform. One backend per
// platform (gtk/ here; a WebView2 backend on Windows).
class Shell {
public:
    virtual ~Shell() = default;

    // Creates the main window and its web view showing the configured content,
    // then runs the event loop until the window is closed. Gives the exit
    // status, or fails when the application or its window cannot be built.
    virtual Result<int> run() = 0;

    // Automation used by the integration tests and benchmarks; the shipped host
    // never calls these. onLoaded fires once the main document has loaded.
    virtual void onLoaded(std::function<void()> callback) = 0;
    // Runs the body of an async function in the page; gives its JSON-encoded
    // result, or fails with what it threw.
    virtual void evaluate(std::string functionBody, std::function<void(Result<std::string>)> done) = 0;
    virtual WindowState windowState() const = 0;
    // Answers every save dialog in place of the user, once the dialog is open.
    virtual void answerSaveDialogs(SaveDialogAnswerer answerer) = 0;
    // Tells the items of every context menu as it is shown ("cut", "copy", "paste", "select-all").
    virtual void watchContextMenus(std::function<void(const std::vector<std::string>& items)> shown) = 0;
    virtual void close() = 0;
};

std::unique_ptr<Shell> createShell(ShellConfig config);

}  // namespace kelvora::platform
