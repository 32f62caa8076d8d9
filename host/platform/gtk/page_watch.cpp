#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

constexpr guint lookEverySeconds = 1;
constexpr const char* pingWorld = "kelvora-watch";
// The engine names its page processes so; /proc cuts a name to 15 characters.
constexpr std::string_view pageProcessName = "WebKitWebProces";

struct ProcessEntry {
    pid_t parent = 0;
    std::string name;
};

// Every process's parent and name, from /proc/<pid>/stat: "pid (name) state ppid ...".
std::map<pid_t, ProcessEntry> processTable() {
    std::map<pid_t, ProcessEntry> table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(in), {}};
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
        ProcessEntry process;
        process.name = stat.substr(open + 1, close - open - 1);
        process.parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));  // after ") S "
        table.emplace(static_cast<pid_t>(std::stol(name)), std::move(process));
    }
    return table;
}

std::uint64_t residentBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// What the host's page processes hold in memory now: the engine starts them
// from this process, through its sandbox, so they are among its descendants.
std::uint64_t pageFootprint() {
    const auto table = processTable();
    std::set<pid_t> family{getpid()};
    std::uint64_t bytes = 0;
    // A child's number can be lower than its parent's after the numbers wrap: go round until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, process] : table) {
            if (family.contains(pid) || !family.contains(process.parent)) continue;
            family.insert(pid);
            grew = true;
            if (process.name == pageProcessName) bytes += residentBytes(pid);
        }
    }
    return bytes;
}

}  // namespace

void PageWatch::stop() {
    if (source_) g_source_remove(source_);
    source_ = 0;
}

void PageWatch::start(WebKitWebView* view, PageLimits limits, std::function<void()> showAgain) {
    view_ = view;
    limits_ = limits;
    showAgain_ = std::move(showAgain);
    source_ = g_timeout_add_seconds(lookEverySeconds, look, this);
}

void PageWatch::ping() {
    pingSentAt_ = g_get_monotonic_time();
    // In a script world of the watch's own: nothing the page defines is touched.
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, pingWorld, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer self) {
            const GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
            static_cast<PageWatch*>(self)->pingSentAt_ = 0;  // answered, or its process is gone
        },
        this);
}

gboolean PageWatch::look(gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    const gint64 now = g_get_monotonic_time();
    if (webkit_web_view_get_is_web_process_responsive(watch->view_)) watch->unresponsiveSince_ = 0;
    else if (watch->unresponsiveSince_ == 0) watch->unresponsiveSince_ = now;
    if (watch->pingSentAt_ == 0) watch->ping();
    const gint64 since = std::min(watch->unresponsiveSince_ ? watch->unresponsiveSince_ : now, watch->pingSentAt_);
    if (judgePage(watch->limits_, pageFootprint(), std::chrono::microseconds(now - since)) == PageVerdict::fine)
        return G_SOURCE_CONTINUE;
    watch->unresponsiveSince_ = watch->pingSentAt_ = 0;
    webkit_web_view_terminate_web_process(watch->view_);
    watch->showAgain_();
    return G_SOURCE_CONTINUE;
}

}  // namespace kelvora::platform::gtk
