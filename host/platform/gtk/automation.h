#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/gtk/options.h"
#include "platform/shell.h"

// The GTK backend's test seam: what the integration tests and the benchmarks
// drive the window with. The shipped host never calls any of it.
namespace kelvora::platform::gtk {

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

struct WindowState {
    std::string title;
    int width = 0;
    int height = 0;
};

class Automation {
public:
    virtual ~Automation() = default;

    // In place of the host's own engine choices; before the shell runs.
    virtual void useEngine(const EngineChoices& choices) = 0;
    // In place of the host's limits on the page's process (a lower ceiling, a
    // shorter spell); before the shell runs.
    virtual void usePageLimits(const PageLimits& limits) = 0;
    // Fires once the main document has loaded.
    virtual void onLoaded(std::function<void()> callback) = 0;
    // What the page calls or opens from now on comes from a new action of the
    // user's, as after a click in the window (the host allows one link per action).
    virtual void actAsUser() = 0;
    // Runs the body of an async function in the page; gives its JSON-encoded
    // result, or fails with what it threw.
    virtual void evaluate(std::string functionBody, std::function<void(Result<std::string>)> done) = 0;
    virtual WindowState windowState() const = 0;
    // Answers every save dialog in place of the user, once the dialog is open.
    virtual void answerSaveDialogs(SaveDialogAnswerer answerer) = 0;
    // Tells the items of every context menu as it is shown ("cut", "copy", "paste", "select-all").
    virtual void watchContextMenus(std::function<void(const std::vector<std::string>& items)> shown) = 0;
    // Tells every context menu that was shown as it closes.
    virtual void watchContextMenusClosed(std::function<void()> closed) = 0;
    // Tells every navigation the window has decided, with what it did: "followed", "downloaded",
    // "opened" (handed to the system browser, under the opener's rules: one link per user action) or "refused".
    virtual void watchNavigations(std::function<void(const std::string& uri, const std::string& taken)> decided) = 0;
    // Tells every download as it starts ("started") and as it ends: "saved" where the dialog
    // said, or "unsaved" (cancelled, refused or failed).
    virtual void watchDownloads(std::function<void(const std::string& state)> changed) = 0;
    virtual void close() = 0;
};

// The automation of a shell that createShell made.
Automation& automation(Shell& shell);

}  // namespace kelvora::platform::gtk
