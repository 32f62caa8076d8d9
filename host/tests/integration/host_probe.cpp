// Test build of the host: the real run operation and WebKitGTK shell over the
// fixture table. Once the page has loaded it prints the window's state, runs
// the script file named on its command line in the page, prints the result and
// closes the window. A line "//-- step" splits the script into steps run one
// after the other, each as the user's own action (the page sees each start
// with a user gesture); the last step's result is printed. A line
// "//-- step on the next page" instead runs the next step once the window has
// loaded another document (a load that failed does not count); the step
// before it may fail on the way, as a page the host ends does. Every document
// the window commits to is printed as COMMITTED <uri>, and with the window's
// state the number of GTK windows the program has open (TOPLEVELS <n>). A script whose first
// line is "//-- unanswered" is one that never returns (a page kept busy): two
// seconds after it starts the probe prints RESULT "unanswered" and closes the
// window all the same. A script whose first line is "//-- painted" is followed
// by the line PAINTED [r,g,b]: the colour at the middle of the window as GTK
// draws it once the script has returned. Save dialogs are answered from the
// optional answers file, a JSON array taken in order:
// {"path": "...", "confirm": true|false} chooses a file (confirm: the dialog
// asked before replacing it and the user agreed), null or a missing entry
// cancels; each dialog is printed as it opens.
//
// What the host does for the page reaches the page's script as it happens, so that a step waits
// for the host instead of for time: window.__probeEvents lists, in order,
//   {"kind": "navigation", "uri": ..., "taken": "followed"|"downloaded"|"opened"|"refused"}
//   {"kind": "download", "state": "started"|"saved"|"unsaved"}  (each download as it starts and ends)
//   {"kind": "opener", "url": ..., "ok": true|false}  (each link the system opener has handled)
// and each one also fires "probe-event" on the window. Before the first step the page gets
//   untilHost(check)        resolves once check(every event so far) holds
//   countOf(events, kind, fields)   how many events are of that kind with those field values
//   downloadsEnded(count)   resolves once `count` downloads have ended and every one started has
// Each step is announced as STEP <n> (from 1)
// on standard output before it runs, for a test that acts on the window from outside.
// Only the steps stand for the user's actions: the host counts each as a click.
//
// The benchmarks choose the engine's setup with --engine=<names>: only the named
// choices are on (none: the engine's defaults); without it the host's own.
// The tests lower the host's limits with --memory-ceiling=<MiB>,
// --unresponsive-spell=<seconds> and --opener-interval=<ms>.
// --host-engine lists every choice the probe knows and whether the host makes it.
//
//   kelvora-host-probe [--engine=<name,...>] [--<limit>=<n> ...] <script.js> [answers.json]
//   kelvora-host-probe --host-engine   ->   "<name> on|off" per line
//     ->   WINDOW {...}\n[STEP <n>\n | MENU_CLOSED\n | SAVE_DIALOG {"folder": ..., "name": ...}\n | CONTEXT_MENU [items]\n ...]RESULT <json>\n
//          [PAINTED [r,g,b]\n]

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <iostream>
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "commands/opener.h"
#include "platform/gtk/automation.h"

namespace {

using kelvora::platform::gtk::Automation;

struct Step {
    std::string script;
    bool nextOnNextPage = false;  // the next step waits for the window's next document
};

std::vector<Step> splitSteps(const std::string& script) {
    constexpr std::string_view marker = "\n//-- step", samePage = "\n", nextPage = " on the next page\n";
    std::vector<Step> steps;
    std::size_t at = 0;
    for (std::size_t end; (end = script.find(marker, at)) != std::string::npos;) {
        const auto rest = std::string_view(script).substr(end + marker.size());
        const bool onNextPage = rest.starts_with(nextPage);
        if (!onNextPage && !rest.starts_with(samePage)) {
            at = end + marker.size();
            continue;
        }
        steps.push_back({script.substr(at, end - at), onNextPage});
        at = end + marker.size() + (onNextPage ? nextPage : samePage).size();
    }
    steps.push_back({script.substr(at)});
    return steps;
}

constexpr std::string_view unansweredMarker = "//-- unanswered\n";
constexpr std::string_view paintedMarker = "//-- painted\n";

// The colour GTK draws now at the middle of the program's window, as "[r,g,b]":
// what the page painted, as it reached the screen.
std::string windowCentreColour() {
    GListModel* toplevels = gtk_window_get_toplevels();
    if (g_list_model_get_n_items(toplevels) == 0) return "null";
    auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, 0));
    const int width = gtk_widget_get_width(window), height = gtk_widget_get_height(window);
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::string colour = "null";
    if (node && width > 0 && height > 0) {
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
        const int texWidth = gdk_texture_get_width(texture), texHeight = gdk_texture_get_height(texture);
        std::vector<guchar> pixels(std::size_t(texWidth) * texHeight * 4);
        gdk_texture_download(texture, pixels.data(), std::size_t(texWidth) * 4);  // B, G, R, A in memory
        const auto* p = &pixels[(std::size_t(texHeight / 2) * texWidth + texWidth / 2) * 4];
        colour = nlohmann::json{p[2], p[1], p[0]}.dump();
        g_object_unref(texture);
    }
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    g_object_unref(window);
    return colour;
}

void closeUnanswered(gpointer shell) {
    std::cout << "RESULT \"unanswered\"" << std::endl;
    static_cast<Automation*>(shell)->close();
}

// The documents the window loads, as the engine reports them.
struct PageLoads {
    int finished = 0;  // loads that committed to a document and finished without failing
    bool committed = false;  // the load under way has committed to its document
    bool failed = false;  // the load under way has failed
    std::function<void()> onNext;  // runs once the next load finishes
};
PageLoads pageLoads;

WebKitWebView* findWebView() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        GtkWidget* child = gtk_window_get_child(window);
        g_object_unref(window);
        if (child && WEBKIT_IS_WEB_VIEW(child)) return WEBKIT_WEB_VIEW(child);
    }
    return nullptr;
}

void watchPageLoads() {
    auto* view = findWebView();
    if (!view) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_STARTED) pageLoads.committed = pageLoads.failed = false;
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             pageLoads.committed = true;
                             std::cout << "COMMITTED " << webkit_web_view_get_uri(view) << std::endl;
                         }
                         if (event != WEBKIT_LOAD_FINISHED || !pageLoads.committed || pageLoads.failed) return;
                         ++pageLoads.finished;
                         if (auto next = std::exchange(pageLoads.onNext, nullptr)) next();
                     }),
                     nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer) {
                         pageLoads.failed = true;
                         return FALSE;
                     }),
                     nullptr);
}

// The page's side of the host events (see above).
constexpr std::string_view hostEventHelpers = R"JS(
window.untilHost = (check) => new Promise((resolve) => {
  const test = () => {
    if (!check(window.__probeEvents || [])) return false;
    window.removeEventListener('probe-event', test);
    resolve();
    return true;
  };
  if (!test()) window.addEventListener('probe-event', test);
});
window.countOf = (events, kind, fields = {}) =>
  events.filter((e) => e.kind === kind && Object.entries(fields).every(([k, v]) => e[k] === v)).length;
window.downloadsEnded = (count) => untilHost((events) => {
  const started = countOf(events, 'download', { state: 'started' });
  const ended = countOf(events, 'download', { state: 'saved' }) + countOf(events, 'download', { state: 'unsaved' });
  return ended >= count && ended === started;
});
return null;
)JS";

// Hands one host event to the page's script (see above).
void deliver(Automation& shell, const nlohmann::json& event) {
    shell.evaluate("(window.__probeEvents = window.__probeEvents || []).push(" + event.dump() +
                       "); window.dispatchEvent(new Event('probe-event')); return null;",
                   [](kelvora::Result<std::string>) {});
}

// The system opener, telling each link it has handled once it is done with it; runs on the
// opener's own thread, so the report goes through the window's event loop.
class ReportingOpener final : public kelvora::commands::Opener {
public:
    explicit ReportingOpener(std::function<void(nlohmann::json)> report) : report_(std::move(report)) {}

    kelvora::Result<void> open(std::string_view url) override {
        auto outcome = system_->open(url);
        auto* report = new Report{report_, {{"kind", "opener"}, {"url", url}, {"ok", bool(outcome)}}};
        g_idle_add_once(
            [](gpointer data) {
                const std::unique_ptr<Report> owned(static_cast<Report*>(data));
                owned->to(std::move(owned->event));
            },
            report);
        return outcome;
    }

private:
    struct Report {
        std::function<void(nlohmann::json)> to;
        nlohmann::json event;
    };
    std::function<void(nlohmann::json)> report_;
    std::unique_ptr<kelvora::commands::Opener> system_ = kelvora::commands::systemOpener();
};

void runSteps(Automation& shell, std::vector<Step> steps, std::size_t next = 0) {
    std::cout << "STEP " << next + 1 << std::endl;
    const int loadsBefore = pageLoads.finished;
    shell.actAsUser();
    shell.evaluate(steps[next].script, [&shell, steps, next, loadsBefore](kelvora::Result<std::string> result) {
        if (next + 1 < steps.size() && steps[next].nextOnNextPage) {
            // The step's page may be gone: what counts is the document that follows.
            const auto onNextPage = [&shell, steps, next] {
                shell.evaluate(std::string(hostEventHelpers),
                               [&shell, steps, next](kelvora::Result<std::string>) { runSteps(shell, steps, next + 1); });
            };
            if (pageLoads.finished > loadsBefore) return onNextPage();
            pageLoads.onNext = onNextPage;
            return;
        }
        if (result && next + 1 < steps.size()) return runSteps(shell, steps, next + 1);
        // A script that threw is reported as "!error: " and its message.
        std::cout << "RESULT " << (result ? *result : "!error: " + result.error().message) << std::endl;
        std::cout << "TOPLEVELS " << g_list_model_get_n_items(gtk_window_get_toplevels()) << std::endl;
        if (steps.front().script.starts_with(paintedMarker))
            std::cout << "PAINTED " << windowCentreColour() << std::endl;
        shell.close();
    });
}

using Choices = kelvora::platform::gtk::EngineChoices;
constexpr std::pair<std::string_view, bool Choices::*> knownChoices[] = {
    {"software-rendering", &Choices::softwareRendering},
    {"no-compositing", &Choices::noCompositing},
    {"no-window-gl", &Choices::noWindowGL},
    {"no-dmabuf-renderer", &Choices::noDmabufRenderer},
    {"document-cache", &Choices::documentCache},
    {"no-page-cache", &Choices::noPageCache},
    {"no-webgl", &Choices::noWebGL},
    {"no-media", &Choices::noMedia},
};

// Only the named choices on; false when a name is unknown.
bool chooseEngine(std::string_view names, Choices& choices) {
    for (const auto& [name, member] : knownChoices) choices.*member = false;
    while (!names.empty()) {
        const auto name = names.substr(0, names.find(','));
        names.remove_prefix(std::min(names.size(), name.size() + 1));
        if (name == "none") continue;
        const auto found = std::find_if(std::begin(knownChoices), std::end(knownChoices),
                                        [&](const auto& known) { return known.first == name; });
        if (found == std::end(knownChoices)) return false;
        choices.*(found->second) = true;
    }
    return true;
}

// Every choice the probe knows, one per line, with whether the host makes it: "<name> on|off".
void printHostChoices() {
    const Choices host;
    for (const auto& [name, member] : knownChoices) std::cout << name << (host.*member ? " on" : " off") << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--host-engine") {
        printHostChoices();
        return 0;
    }
    std::optional<std::string> engine;
    kelvora::app::HostHooks hooks;
    kelvora::platform::PageLimits limits;
    for (; argc > 1 && std::string_view(argv[1]).starts_with("--"); --argc, ++argv) {
        const std::string_view option = argv[1];
        const auto value = option.substr(option.find('=') + 1);
        const auto number = [&] { return std::stol(std::string(value)); };
        if (option.starts_with("--engine=")) engine = std::string(value);
        else if (option.starts_with("--memory-ceiling=")) limits.memoryCeilingMiB = std::size_t(number());
        else if (option.starts_with("--unresponsive-spell=")) limits.unresponsiveSpell = std::chrono::seconds(number());
        else if (option.starts_with("--opener-interval=")) hooks.openerInterval = std::chrono::milliseconds(number());
        else break;
    }
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: kelvora-host-probe [--engine=<name,...>] [--<limit>=<n> ...] <script.js> [answers.json]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    const std::string script{std::istreambuf_iterator<char>(in), {}};
    if (!in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }

    auto answers = nlohmann::json::array();
    if (argc == 3) {
        std::ifstream answersFile(argv[2]);
        answers = nlohmann::json::parse(answersFile, nullptr, false);
        if (!answers.is_array()) {
            std::cerr << "cannot read the answers in " << argv[2] << '\n';
            return 2;
        }
    }

    std::optional<Choices> choices;
    if (engine) {
        choices.emplace();
        if (!chooseEngine(*engine, *choices)) {
            std::cerr << "unknown engine choice in " << *engine << '\n';
            return 2;
        }
    }
    Automation* running = nullptr;  // once the shell exists
    hooks.opener = std::make_shared<ReportingOpener>([&running](nlohmann::json event) {
        if (running) deliver(*running, event);
    });
    hooks.beforeRun = [&script, &answers, choices, limits, &running](kelvora::platform::Shell& host) {
        auto& shell = kelvora::platform::gtk::automation(host);
        running = &shell;
        if (choices) shell.useEngine(*choices);
        shell.usePageLimits(limits);
        shell.watchNavigations([&shell](const std::string& uri, const std::string& taken) {
            deliver(shell, {{"kind", "navigation"}, {"uri", uri}, {"taken", taken}});
        });
        shell.watchDownloads([&shell](const std::string& state) {
            deliver(shell, {{"kind", "download"}, {"state", state}});
        });
        shell.answerSaveDialogs([&answers, next = std::size_t{0}](const kelvora::platform::gtk::SaveDialog& shown) mutable {
            std::cout << "SAVE_DIALOG " << nlohmann::json{{"folder", shown.folder}, {"name", shown.name}}.dump()
                      << std::endl;
            kelvora::platform::gtk::SaveAnswer answer;
            const auto entry = next < answers.size() ? answers[next++] : nlohmann::json();
            if (entry.is_object()) {
                answer.path = entry.value("path", "");
                answer.overwriteConfirmed = entry.value("confirm", false);
            }
            return answer;
        });
        shell.watchContextMenus([](const std::vector<std::string>& items) {
            std::cout << "CONTEXT_MENU " << nlohmann::json(items).dump() << std::endl;
        });
        shell.watchContextMenusClosed([] { std::cout << "MENU_CLOSED" << std::endl; });
        shell.onLoaded([&shell, &script] {
            const auto state = shell.windowState();
            std::cout << "WINDOW "
                      << nlohmann::json{{"title", state.title}, {"width", state.width}, {"height", state.height}}.dump()
                      << std::endl;
            std::cout << "TOPLEVELS " << g_list_model_get_n_items(gtk_window_get_toplevels()) << std::endl;
            watchPageLoads();
            if (script.starts_with(unansweredMarker)) {
                shell.evaluate(script, [](kelvora::Result<std::string>) {});
                g_timeout_add_once(2000, closeUnanswered, &shell);
                return;
            }
            shell.evaluate(std::string(hostEventHelpers), [&shell, &script](kelvora::Result<std::string>) {
                runSteps(shell, splitSteps(script));
            });
        });
    };
    return kelvora::app::runHost(kelvora::assets::embeddedTable(), hooks);
}
