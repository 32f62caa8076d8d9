#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/automation.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/options.h"
#include "platform/shell.h"

namespace kelvora::platform::gtk {

// The engine as the host configures it for its one page (engine.cpp).
GObjectPtr<WebKitNetworkSession> newNetworkSession(const std::string& dataDir, const std::string& cacheDir,
                                                   const PageLimits& limits);
GObjectPtr<WebKitWebContext> newWebContext(const EngineChoices& choices, const PageLimits& limits);
GObjectPtr<WebKitSettings> newSettings(const EngineChoices& choices);
// Sets the process's rendering variables; before GTK opens the display.
void chooseRendering(const EngineChoices& choices);

// Registers the private scheme on the context and serves it with the configured
// handler; config is kept by reference and must outlive the context.
void registerScheme(WebKitWebContext* context, const ShellConfig& config);

// Injects the page's bridge object and routes its calls to the configured
// dispatcher with the user's activation: the page's own, read where no page
// script can reach, and userActions, the count of the user's clicks and key
// presses so far. config and userActions are kept by reference and must
// outlive the manager.
void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const ShellConfig& config,
                   const std::uint64_t& userActions);

// Watches the page's process from the host (page_watch.cpp): once a second it
// reads the process's footprint from /proc, whether the engine finds it
// responsive, and whether it has answered the watch's own small script (the
// engine only tells a page unresponsive while it waits for it, for instance for
// input). A page past the ceiling, or unresponsive for the whole spell, is
// ended and showAgain runs.
class PageWatch {
public:
    PageWatch() = default;
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;
    ~PageWatch() { stop(); }
    void start(WebKitWebView* view, PageLimits limits, std::function<void()> showAgain);
    void stop();

private:
    static gboolean look(gpointer self);
    void ping();

    WebKitWebView* view_ = nullptr;
    PageLimits limits_;
    std::function<void()> showAgain_;
    guint source_ = 0;
    gint64 unresponsiveSince_ = 0;  // monotonic µs the engine has found it unresponsive since; 0 while it answers
    gint64 pingSentAt_ = 0;  // monotonic µs of the watch's unanswered script; 0 when answered
};

// The downloads of one web view. Only a download the navigation rule judged one,
// started by the user, is offered; each asks where to save with the system's
// save dialog, opened on the Downloads folder with the page's file name, and
// cancelling the dialog cancels the download.
class Downloads {
public:
    // Watches the session's downloads; the dialogs belong to parent.
    void attach(WebKitNetworkSession* session, GtkWindow* parent);
    // The next download of uri may ask where to save; any other is cancelled.
    void permit(std::string uri);
    void answerWith(SaveDialogAnswerer answerer) { answerer_ = std::move(answerer); }
    void watch(std::function<void(const std::string& state)> changed) { changed_ = std::move(changed); }

private:
    struct PendingSave;
    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggestedName, gpointer self);
    static void onResponse(GtkNativeDialog* dialog, int response, gpointer data);
    bool takePermit(std::string_view uri);
    void askWhereToSave(WebKitDownload* download, const char* suggestedName);
    static void settle(PendingSave& pending, const SaveAnswer& answer);
    static void onFailed(WebKitDownload* download, GError*, gpointer);
    static void onEnded(WebKitDownload* download, gpointer self);

    GtkWindow* parent_ = nullptr;
    std::vector<std::string> permitted_;
    bool asking_ = false;  // a save dialog is open
    SaveDialogAnswerer answerer_;
    std::function<void(const std::string& state)> changed_;  // see Automation::watchDownloads
};

}  // namespace kelvora::platform::gtk
