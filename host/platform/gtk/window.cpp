#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/gtk/automation.h"
#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

std::string userFolder(const char* base, const std::string& name) {
    const GCharPtr path(g_build_filename(base, name.c_str(), nullptr));
    g_mkdir_with_parents(path.get(), 0700);
    return path.get();
}

class GtkShell final : public Shell, public Automation {
public:
    explicit GtkShell(ShellConfig config) : config_(std::move(config)), pageLimits_(config_.pageLimits) {}

    Result<int> run() override {
        chooseRendering(engine_);
        GObjectPtr<GtkApplication> application(
            gtk_application_new(config_.applicationId.c_str(), G_APPLICATION_NON_UNIQUE));
        if (!application) return Error{"cannot create the GTK application " + config_.applicationId};
        g_signal_connect(application.get(), "activate", G_CALLBACK(+[](GtkApplication* app, gpointer self) {
                             static_cast<GtkShell*>(self)->createMainWindow(app);
                         }),
                         this);
        // Ended by a signal, the host ends the way closing the window does, the page's process first.
        const guint signals[] = {g_unix_signal_add(SIGTERM, onEndSignal, this), g_unix_signal_add(SIGINT, onEndSignal, this)};
        // No argument vector: the host reads no command line.
        const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
        for (const guint source : signals) g_source_remove(source);
        if (!created_) return Error{"the main window was never created"};
        return status;
    }

    void useEngine(const EngineChoices& choices) override { engine_ = choices; }
    void usePageLimits(const PageLimits& limits) override { pageLimits_ = limits; }
    void actAsUser() override { ++userActions_; }

    void onLoaded(std::function<void()> callback) override { onLoaded_ = std::move(callback); }

    void evaluate(std::string body, std::function<void(Result<std::string>)> done) override {
        const auto wrapped = "return JSON.stringify(await (async () => {\n" + body + "\n})()) ?? 'undefined';";
        using Done = std::function<void(Result<std::string>)>;
        webkit_web_view_call_async_javascript_function(
            view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                const auto done = takeBack<Done>(data);
                GError* failure = nullptr;
                const GObjectPtr<JSCValue> value(
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure));
                const GErrorPtr error(failure);
                if (!value) return (*done)(Error{error ? error->message : "unknown"});
                const GCharPtr text(jsc_value_to_string(value.get()));
                (*done)(std::string(text.get()));
            },
            handOver(std::make_unique<Done>(std::move(done))));
    }

    WindowState windowState() const override {
        WindowState state;
        if (!window_) return state;
        state.title = gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "";
        state.width = gtk_widget_get_width(GTK_WIDGET(view_));
        state.height = gtk_widget_get_height(GTK_WIDGET(view_));
        return state;
    }

    void answerSaveDialogs(SaveDialogAnswerer answerer) override { downloads_.answerWith(std::move(answerer)); }

    void watchContextMenus(std::function<void(const std::vector<std::string>& items)> shown) override {
        onContextMenu_ = std::move(shown);
    }

    void watchContextMenusClosed(std::function<void()> closed) override { onContextMenuClosed_ = std::move(closed); }

    void watchNavigations(std::function<void(const std::string&, const std::string&)> decided) override {
        onNavigation_ = std::move(decided);
    }

    void watchDownloads(std::function<void(const std::string&)> changed) override {
        downloads_.watch(std::move(changed));
    }

    void close() override {
        if (window_) gtk_window_close(window_);
    }

private:
    void createMainWindow(GtkApplication* application) {
        if (window_) return;  // one window per run
        const auto& window = config_.window;

        // A fixed folder per program, so the page's local storage for its origin survives restarts.
        const auto dataDir = userFolder(g_get_user_data_dir(), config_.dataFolder);
        const auto cacheDir = userFolder(g_get_user_cache_dir(), config_.dataFolder);
        const auto session = newNetworkSession(dataDir, cacheDir, pageLimits_);
        const auto webContext = newWebContext(engine_, pageLimits_);
        registerScheme(webContext.get(), config_);
        const auto settings = newSettings(engine_);
        GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session.get(), "web-context",
                                             webContext.get(), "settings", settings.get(), "user-content-manager",
                                             content.get(), nullptr));
        installBridge(content.get(), view_, config_, userActions_);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        // Never opens a second window, whatever the page asks.
        g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                             return nullptr;
                         }),
                         nullptr);
        g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
        // The portal needs no permission of any kind and no printing (full screen is off in the settings).
        g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request) -> gboolean {
                             webkit_permission_request_deny(request);
                             return TRUE;
                         }),
                         nullptr);
        g_signal_connect(view_, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*) -> gboolean { return TRUE; }),
                         nullptr);

        g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
        g_signal_connect(view_, "context-menu-dismissed", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             if (auto& closed = static_cast<GtkShell*>(self)->onContextMenuClosed_) closed();
                         }),
                         this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);

        window_ = GTK_WINDOW(gtk_application_window_new(application));
        gtk_window_set_title(window_, window.title.c_str());
        gtk_window_set_default_size(window_, window.width, window.height);
        gtk_window_set_resizable(window_, window.resizable);
        gtk_window_set_decorated(window_, window.decorations);
        // GTK 4 takes window icons from the icon theme; the .desktop entry installs it under this name.
        gtk_window_set_icon_name(window_, config_.applicationId.c_str());
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        auto* input = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
        g_signal_connect(input, "event", G_CALLBACK(onInput), this);
        gtk_widget_add_controller(GTK_WIDGET(window_), input);
        // A busy page would keep its process running for seconds after the window has gone.
        g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                             auto* shell = static_cast<GtkShell*>(self);
                             shell->pageWatch_.stop();
                             webkit_web_view_terminate_web_process(shell->view_);
                             return FALSE;
                         }),
                         this);
        downloads_.attach(session.get(), window_);
        pageWatch_.start(view_, pageLimits_, [this] { showStartPage(); });

        showStartPage();
        gtk_window_present(window_);
        created_ = true;
    }

    std::string startPage() const { return config_.origin() + "/" + config_.window.content; }
    void showStartPage() { webkit_web_view_load_uri(view_, startPage().c_str()); }

    static gboolean onEndSignal(gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // Closing the window ends the page's process first (close-request).
        if (shell->window_) gtk_window_close(shell->window_);
        else g_application_quit(g_application_get_default());
        return G_SOURCE_CONTINUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (event != WEBKIT_LOAD_FINISHED || !shell->onLoaded_) return;
        auto callback = std::move(shell->onLoaded_);
        shell->onLoaded_ = nullptr;
        callback();
    }

    // A main-frame load that failed would leave the engine's error page, with
    // neither policy nor bridge: the start page is shown again instead. A load
    // cancelled for the next one, or turned into a download, is no failure.
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_strcmp0(uri, shell->startPage().c_str()) == 0)
            return FALSE;
        shell->showStartPage();
        return TRUE;
    }

    static gboolean onInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
        const auto type = gdk_event_get_event_type(event);
        if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
            auto* shell = static_cast<GtkShell*>(self);
            shell->lastInput_ = g_get_monotonic_time();
            ++shell->userActions_;
        }
        return FALSE;  // seen, not taken
    }

    // The user started it: WebKit says so, or the user clicked or typed in the window
    // a moment ago. WebKit's own mark does not outlast a fetch, and the export
    // fetches its file before it hands it over.
    bool startedByUser(WebKitNavigationAction* action) const {
        constexpr gint64 moment = 15 * G_USEC_PER_SEC;
        return webkit_navigation_action_is_user_gesture(action) ||
               (lastInput_ != 0 && g_get_monotonic_time() - lastInput_ < moment);
    }

    // A form application needs the editing commands only: no navigation, reload,
    // new window, link or download items.
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer self) {
        std::vector<WebKitContextMenuItem*> dropped;
        std::vector<std::string> kept;
        for (auto* items = webkit_context_menu_get_items(menu); items; items = items->next) {
            auto* item = static_cast<WebKitContextMenuItem*>(items->data);
            const auto name = editingActionName(webkit_context_menu_item_get_stock_action(item));
            if (name.empty()) dropped.push_back(item);
            else kept.emplace_back(name);
        }
        for (auto* item : dropped) webkit_context_menu_remove(menu, item);
        auto* shell = static_cast<GtkShell*>(self);
        if (shell->onContextMenu_) shell->onContextMenu_(kept);
        return kept.empty();  // TRUE: no menu at all
    }

    static std::string_view editingActionName(WebKitContextMenuAction action) {
        switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "cut";
        case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "copy";
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "paste";
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "select-all";
        default: return {};
        }
    }

    // A page the engine ended for using too much memory (or that crashed) is
    // loaded again, so the desk can go on; the page's data is in its storage.
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
        if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default handling
        auto* shell = static_cast<GtkShell*>(self);
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string uri = target ? target : "";
        const auto taken = shell->decide(decision, type, action, uri);
        if (shell->onNavigation_) shell->onNavigation_(uri, taken);
        return TRUE;
    }

    // Carries out the navigation rule's verdict; gives what was done.
    std::string decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, WebKitNavigationAction* action,
                       const std::string& uri) {
        // The portal submits no form to its own scheme: a page only ever gets a document.
        const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
        const auto verdict =
            method && g_strcmp0(method, "GET") != 0 ? NavigationVerdict::refuse : config_.judgeNavigation(uri);
        const bool inWindow = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
        if (verdict == NavigationVerdict::follow && inWindow) {
            webkit_policy_decision_use(decision);
            return "followed";
        }
        // A file the page hands over is saved only when the user asked for it, and
        // never shown as a document of its own.
        if (verdict == NavigationVerdict::download && inWindow && startedByUser(action)) {
            downloads_.permit(uri);
            webkit_policy_decision_download(decision);
            return "downloaded";
        }
        webkit_policy_decision_ignore(decision);
        // Only the user's own click starts the system browser, never a script on its own:
        // WebKit's own mark of the gesture, and the opener's rules (once per click or key press).
        if (verdict == NavigationVerdict::openInBrowser && config_.openInBrowser &&
            webkit_navigation_action_is_user_gesture(action)) {
            config_.openInBrowser(uri, {true, userActions_});
            return "opened";
        }
        return "refused";
    }

    const ShellConfig config_;
    EngineChoices engine_;
    PageLimits pageLimits_;
    GtkWindow* window_ = nullptr;  // owned by the application
    WebKitWebView* view_ = nullptr;  // owned by the window
    std::function<void()> onLoaded_;
    std::function<void(const std::vector<std::string>&)> onContextMenu_;
    std::function<void()> onContextMenuClosed_;
    std::function<void(const std::string&, const std::string&)> onNavigation_;
    Downloads downloads_;
    PageWatch pageWatch_;
    gint64 lastInput_ = 0;  // monotonic time of the last click or key press, in µs
    std::uint64_t userActions_ = 0;  // clicks and key presses in the window so far
    bool created_ = false;
};

}  // namespace

Automation& automation(Shell& shell) { return dynamic_cast<GtkShell&>(shell); }

}  // namespace kelvora::platform::gtk

namespace kelvora::platform {

std::unique_ptr<Shell> createShell(ShellConfig config) {
    // The engine would open a remote inspector to anyone who sets these.
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    // GTK would open its own inspector over the window for GTK_DEBUG=interactive.
    unsetenv("GTK_DEBUG");
    return std::make_unique<gtk::GtkShell>(std::move(config));
}

}  // namespace kelvora::platform
