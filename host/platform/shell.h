#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/context.h"

namespace kelvora::platform {

// What the private scheme answers for one request.
struct SchemeResponse {
    int status = 200;
    std::string reason = "OK";
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// Settles the page's promise; callable from any thread.
using Reply = std::function<void(std::optional<std::string> error)>;

// A page call of invoke(command, args). Returns false when the command is not
// the dispatcher's; the shell then rejects it as an unknown command.
using CommandHandler = std::function<bool(std::string_view command, std::string_view argsJson, Reply reply)>;

// Main-frame navigations to the public web site are given here instead of
// being followed: the window stays on the private scheme.
using ExternalNavigationHandler = std::function<void(std::string url)>;

struct ShellOptions {
    SchemeHandler serveScheme;
    CommandHandler dispatch;
    ExternalNavigationHandler openInBrowser;
};

struct WindowState {
    std::string title;
    int width = 0;
    int height = 0;
};

// The whole of what the host asks of a window-shell platform. One backend per
// platform (gtk/ here; a WebView2 backend on Windows).
class Shell {
public:
    virtual ~Shell() = default;

    // Creates the main window and its web view showing the configured content,
    // then runs the event loop until the window is closed. Returns the exit
    // status; throws std::runtime_error when the application cannot be built.
    virtual int run() = 0;

    // Automation used by the integration tests and benchmarks; the shipped host
    // never calls these. onLoaded fires once the main document has loaded.
    virtual void onLoaded(std::function<void()> callback) = 0;
    // Runs the body of an async function in the page; gives its JSON-encoded
    // result, or "!error: text" when it threw.
    virtual void evaluate(std::string functionBody, std::function<void(std::string)> done) = 0;
    virtual WindowState windowState() const = 0;
    virtual void close() = 0;
};

std::unique_ptr<Shell> createShell(const app::AppContext& context, ShellOptions options);

}  // namespace kelvora::platform
