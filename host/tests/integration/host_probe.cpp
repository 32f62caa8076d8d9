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
// The benchmarks choose the engine's setup with --engine=<names>: only the named
// choices are on (none: the engine's defaults); without it the host's own.
// The tests lower the host's limits with --memory-ceiling=<MiB>,
// --unresponsive-spell=<seconds> and --opener-interval=<ms>.
// --host-engine lists every choice the probe knows and whether the host makes it.
//
//   kelvora-host-probe [--engine=<name,...>] [--<limit>=<n> ...] <script.js> [answers.json]
//   kelvora-host-probe --host-engine   ->   "<name> on|off" per line
//     ->   WINDOW {...}\n[SAVE_DIALOG {"folder": ..., "name": ...}\n | CONTEXT_MENU [items]\n ...]RESULT <json>\n
//          [PAINTED [r,g,b]\n]

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <unistd.h>

#include <fstream>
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

void runSteps(Automation& shell, std::vector<Step> steps, std::size_t next = 0) {
    const int loadsBefore = pageLoads.finished;
    shell.evaluate(steps[next].script, [&shell, steps, next, loadsBefore](kelvora::Result<std::string> result) {
        if (next + 1 < steps.size() && steps[next].nextOnNextPage) {
            // The step's page may be gone: what counts is the document that follows.
            if (pageLoads.finished > loadsBefore) return runSteps(shell, steps, next + 1);
            pageLoads.onNext = [&shell, steps, next] { runSteps(shell, steps, next + 1); };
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
    hooks.beforeRun = [&script, &answers, choices, limits](kelvora::platform::Shell& host) {
        auto& shell = kelvora::platform::gtk::automation(host);
        if (choices) shell.useEngine(*choices);
        shell.usePageLimits(limits);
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
            runSteps(shell, splitSteps(script));
        });
    };
    return kelvora::app::runHost(kelvora::assets::embeddedTable(), hooks);
}
