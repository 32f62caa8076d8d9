// Starts the test build of the host under the display of the test run and
// checks the window, the served page, the enforced policy, the bridge and
// local storage across a restart. Each start is bounded by a timeout.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <map>
#include <mutex>
#include <functional>
#include <condition_variable>
#include <poll.h>
#include <sstream>
#include <thread>

#include "probe_runner.h"

namespace fs = std::filesystem;
using nlohmann::json;

extern char** environ;

namespace {

using namespace kelvora::tests;

// untilHost, countOf and downloadsEnded wait in the page for what the host has done for it (host_probe.cpp).
const std::string pageScript = R"JS(
const violations = [];
let violationSeen = () => {};
document.addEventListener('securitypolicyviolation', (e) => {
  violations.push({ directive: e.effectiveDirective, policy: e.originalPolicy, blocked: e.blockedURI });
  violationSeen();
});
// Resolves once a violation that passes `wanted` has been reported.
const violationOf = (wanted) => new Promise((resolve) => {
  const check = () => violations.some(wanted) && resolve();
  const previous = violationSeen;
  violationSeen = () => { previous(); check(); };
  check();
});
// On the window, so that every step has them.
globalThis.settle = async (promise) => {
  try { return { resolved: (await promise) ?? null }; } catch (error) { return { rejected: error }; }
};
const header = (await fetch('/index.html')).headers.get('content-security-policy');

const inline = document.createElement('script');
inline.textContent = 'window.inlineRan = true;';
document.body.append(inline);
const foreign = document.createElement('script');
foreign.src = 'https://accounts.google.com/gsi/client';
document.body.append(foreign);
let connectionRefused = false;
try { await fetch('http://10.255.255.1:9/'); } catch { connectionRefused = true; }
// The header's policy reports both refusals.
await violationOf((v) => v.policy === header && v.blocked === 'inline');
await violationOf((v) => v.policy === header && v.blocked.includes('accounts.google.com'));

// A frame of the page's own origin, on its first empty document.
const frame = document.createElement('iframe');
document.body.append(frame);

const core = globalThis.core = await window.fixtureBundle.core();
const link = 'whatsapp://send?phone=12345678';
const result = window.result = {
  url: location.href,
  origin: location.origin,
  title: document.title,
  header,
  bundleLoaded: window.fixtureBundle.loaded === true,
  inlineRan: window.inlineRan === true,
  connectionRefused,
  violations,
  sameBridge: window.__KELVORA__ === window.__KELVORA_INTERNALS__,
  bridgeInFrame: frame.contentWindow.__KELVORA_INTERNALS__ !== undefined,
  handlerInPage: typeof window.webkit?.messageHandlers?.kelvoraBridge,
  handlerInFrame: typeof frame.contentWindow.webkit?.messageHandlers?.kelvoraBridge,
  refused: await settle(core.invoke('open_external_url', { url: 'https://example.com/963912345678' })),
  unknown: await settle(window.__KELVORA__.invoke('read_text_file', { path: '/etc/passwd' })),
  missingUrl: await settle(window.__KELVORA__.invoke('open_external_url')),
  numberUrl: await settle(window.__KELVORA__.invoke('open_external_url', { url: 963912345678 })),
  nulCommand: await settle(window.__KELVORA__.invoke('open_external_url\u0000x', { url: link })),
  unencodable: await settle(Promise.race([window.__KELVORA__.invoke('open_external_url', { url: 1n }),
                                          new Promise((r) => setTimeout(() => r('unsettled'), 3000))])),
};
// Without the user, a script reaches neither the system browser nor an empty or blob document.
location.href = 'https://kelvora.com/by-script';
location.href = 'about:blank';
const blob = URL.createObjectURL(new Blob(['<p>document</p>'], { type: 'text/html' }));
location.href = blob;
// The last of them replaces the others; once the window has refused it, nothing is left to follow.
await untilHost((events) => countOf(events, 'navigation', { uri: blob, taken: 'refused' }) === 1);
result.urlWithoutUser = location.href;
//-- step
// Each link on an action of the user's own; five at once on one.
window.result.slowCalls = await Promise.all([1, 2, 3, 4, 5].map(() =>
  settle(core.invoke('open_external_url', { url: 'whatsapp://send?phone=12345678?slow' }))));
//-- step
window.result.accepted = await settle(core.invoke('open_external_url', { url: 'https://wa.me/963912345678?text=a b' }));
//-- step
window.result.appLink = await settle(core.invoke('open_external_url', { url: 'whatsapp://send?phone=12345678' }));
//-- step
window.result.failing = await settle(core.invoke('open_external_url', { url: 'whatsapp://send?phone=12345678?fail' }));
//-- step
// The user's own click: the public site goes to the system browser, nothing else leaves.
const result = window.result;
location.href = 'https://example.com/elsewhere';
location.href = 'https://kelvora.com/about';
result.opened = window.open('https://example.com/popup');
// The system opener has handled the public site's address: it is in the opener's log.
await untilHost((events) => countOf(events, 'opener', { url: 'https://kelvora.com/about' }) === 1);
//-- step
const refusedBefore = countOf(window.__probeEvents || [], 'navigation', { uri: 'about:blank', taken: 'refused' });
location.href = 'about:blank';
await untilHost((events) => countOf(events, 'navigation', { uri: 'about:blank', taken: 'refused' }) === refusedBefore + 1);
window.result.urlAfterNavigation = location.href;
return window.result;
)JS";

TEST_F(HostIntegration, ServesThePageUnderPolicyAndAnswersTheBridge) {
    // Links one after the other here; the pace of openers is checked on its own.
    const auto run = runProbe(pageScript, "page", json::array(), {}, {.options = {"--opener-interval=0"}});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.result.is_object()) << run.output;
    const auto& r = run.result;

    EXPECT_EQ(run.leftBehind, 0) << "closing the window must end every process of the host";
    EXPECT_EQ(run.window["title"], "Kelvora");
    EXPECT_EQ(run.window["width"], 800);
    EXPECT_EQ(run.window["height"], 600);

    EXPECT_EQ(r["url"], "kelvora://localhost/index.html");
    EXPECT_EQ(r["origin"], "kelvora://localhost");
    EXPECT_EQ(r["title"], "بوابة الطبيب والسكرتيرة - Kelvora");
    EXPECT_TRUE(r["bundleLoaded"]) << "module script from the private scheme";
    ASSERT_TRUE(r["header"].is_string());
    const std::string header = r["header"];
    EXPECT_NE(header.find("script-src 'self' 'sha256-"), std::string::npos) << header;

    // The header's policy, not only the document's, refuses these.
    EXPECT_FALSE(r["inlineRan"]);
    EXPECT_TRUE(r["connectionRefused"]);
    bool headerRefusedInline = false, headerRefusedForeign = false;
    for (const auto& v : r["violations"]) {
        if (v["policy"] != header) continue;
        if (v["blocked"] == "inline") headerRefusedInline = true;
        if (std::string(v["blocked"]).find("accounts.google.com") != std::string::npos) headerRefusedForeign = true;
    }
    EXPECT_TRUE(headerRefusedInline) << r["violations"].dump();
    EXPECT_TRUE(headerRefusedForeign) << r["violations"].dump();

    EXPECT_TRUE(r["sameBridge"]);
    EXPECT_FALSE(r["bridgeInFrame"]);
    EXPECT_EQ(r["accepted"], json({{"resolved", nullptr}}));
    EXPECT_EQ(r["appLink"], json({{"resolved", nullptr}}));
    EXPECT_EQ(r["refused"], json({{"rejected", "unsupported external URL"}}));
    EXPECT_EQ(r["failing"], json({{"rejected", "external opener exited with status: exit code: 1"}}));
    EXPECT_EQ(r["unknown"], json({{"rejected", "command read_text_file not found"}}));
    EXPECT_EQ(r["missingUrl"], json({{"rejected", "invalid arguments for command open_external_url: `url` is missing"}}));
    EXPECT_EQ(r["numberUrl"],
              json({{"rejected", "invalid arguments for command open_external_url: `url` must be text"}}));
    // Only the bridge's own script world reaches the host: no page script, in any frame.
    EXPECT_EQ(r["handlerInPage"], "undefined");
    EXPECT_EQ(r["handlerInFrame"], "undefined");
    // A NUL cannot shorten a command name; arguments JSON cannot carry are refused at once.
    ASSERT_TRUE(r["nulCommand"].contains("rejected")) << r["nulCommand"];
    EXPECT_EQ(std::string(r["nulCommand"]["rejected"]).rfind("command open_external_url", 0), 0u);
    EXPECT_EQ(r["unencodable"],
              json({{"rejected", "invalid arguments for command open_external_url: they cannot be sent as JSON"}}));
    // One opener at a time and one link per action: the first of five slow calls
    // runs, the others are refused at once.
    int resolved = 0, refused = 0;
    for (const auto& call : r["slowCalls"]) {
        if (call == json({{"resolved", nullptr}})) ++resolved;
        if (call == json({{"rejected", "another external link is still being opened"}}) ||
            call == json({{"rejected", "one external link per user action"}}))
            ++refused;
    }
    EXPECT_EQ(resolved, 1) << r["slowCalls"];
    EXPECT_EQ(refused, 4) << r["slowCalls"];
    EXPECT_EQ(r["urlWithoutUser"], "kelvora://localhost/index.html");

    EXPECT_EQ(r["opened"], nullptr);
    EXPECT_EQ(r["urlAfterNavigation"], "kelvora://localhost/index.html");
    // Exactly the accepted links and the public site the user went to, each as one
    // argument; nothing for the refused ones.
    EXPECT_EQ(openerLog(),
              "1\nwhatsapp://send?phone=12345678?slow\n"
              "1\nhttps://wa.me/963912345678?text=a b\n"
              "1\nwhatsapp://send?phone=12345678\n"
              "1\nwhatsapp://send?phone=12345678?fail\n"
              "1\nhttps://kelvora.com/about\n");
}

TEST_F(HostIntegration, KeepsLocalStorageAcrossARestart) {
    const auto first = runProbe(
        "localStorage.setItem('kelvora.portal.token', 'kept-across-restarts');"
        "return localStorage.getItem('kelvora.portal.token');",
        "storage");
    ASSERT_FALSE(first.timedOut) << first.output;
    EXPECT_EQ(first.result, "kept-across-restarts") << first.output;

    const auto second = runProbe("return localStorage.getItem('kelvora.portal.token');", "storage");
    ASSERT_FALSE(second.timedOut) << second.output;
    EXPECT_EQ(second.result, "kept-across-restarts") << second.output;
    EXPECT_TRUE(fs::exists(root / "storage" / "data" / "com.kelvora.portal"));
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The page's script helper that hands a generated file to the web view the way
// the appointment export does: a blob address, a link with a download name, one
// click. Kept on the window, so that every step of a script has it.
const std::string downloadHelper = R"JS(
globalThis.sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Resolves once the window has refused one more navigation than `before` (a count of refusals).
globalThis.refusals = () => countOf(window.__probeEvents || [], 'navigation', { taken: 'refused' });
globalThis.refusedAfter = (before) => untilHost((events) => countOf(events, 'navigation', { taken: 'refused' }) > before);
globalThis.download = (name, text) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'application/octet-stream' }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
};
)JS";

TEST_F(HostIntegration, AsksWhereToSaveEachDownloadAndReplacesAFileOnlyWhenTheDialogConfirmed) {
    const auto home = root / "download";
    const auto downloads = home / "Downloads";
    fs::create_directories(downloads);
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    std::ofstream(downloads / "kept.xlsx") << "old rows";
    std::ofstream(downloads / "replaced.xlsx") << "old rows";
    const auto in = [&](const char* name) { return (downloads / name).string(); };
    const json answers = {
        {{"path", in("appointments-2025-05-01-to-2025-05-17.xlsx")}, {"confirm", false}},
        nullptr,  // cancelled
        {{"path", in("kept.xlsx")}, {"confirm", false}},
        {{"path", in("replaced.xlsx")}, {"confirm", true}},
        {{"path", in("first-of-three.xlsx")}, {"confirm", false}},
    };
    // Each download is a step of its own, started by the user; one click that starts
    // three asks once; the last one the page starts by itself a while later, which is
    // never offered.
    const auto run = runProbe(downloadHelper + R"JS(
download('appointments-2025-05-01-to-2025-05-17.xlsx', 'exported rows');
await downloadsEnded(1);
//-- step
download('cancelled.xlsx', 'never saved');
await downloadsEnded(2);
//-- step
download('kept.xlsx', 'new rows');
await downloadsEnded(3);
//-- step
download('replaced.xlsx', 'new rows');
await downloadsEnded(4);
//-- step
for (const name of ['first-of-three.xlsx', 'second-of-three.xlsx', 'third-of-three.xlsx']) download(name, 'rows');
await downloadsEnded(5);
//-- step
// Past the moment a step's start counts as the user's action.
await sleep(1500);
const before = refusals();
download('unasked.xlsx', 'written without the user');
await refusedAfter(before);
return location.href;
)JS",
                              "download", answers);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, "kelvora://localhost/index.html") << run.output;

    // Each download opened the dialog on the Downloads folder with the page's file
    // name; of the three one click started, one (whichever came first) asked.
    ASSERT_EQ(run.dialogs.size(), 5u) << run.output;
    const std::string ofThree = run.dialogs[4]["name"];
    EXPECT_TRUE(ofThree == "first-of-three.xlsx" || ofThree == "second-of-three.xlsx" || ofThree == "third-of-three.xlsx")
        << ofThree;
    json expected = json::array();
    for (const auto& name :
         {"appointments-2025-05-01-to-2025-05-17.xlsx", "cancelled.xlsx", "kept.xlsx", "replaced.xlsx", ofThree.c_str()})
        expected.push_back({{"folder", downloads.string()}, {"name", name}});
    EXPECT_EQ(run.dialogs, expected) << run.output;

    EXPECT_EQ(fileText(downloads / "appointments-2025-05-01-to-2025-05-17.xlsx"), "exported rows");
    EXPECT_EQ(fileText(downloads / "kept.xlsx"), "old rows") << "replaced without the dialog's confirmation";
    EXPECT_EQ(fileText(downloads / "replaced.xlsx"), "new rows");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(downloads)) left.push_back(item.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"appointments-2025-05-01-to-2025-05-17.xlsx", "first-of-three.xlsx",
                                              "kept.xlsx", "replaced.xlsx"}))
        << "a cancelled download leaves nothing behind, and one click asks once";
    for (const auto& item : fs::recursive_directory_iterator(home))
        EXPECT_TRUE(item.path().filename() != "unasked.xlsx" && item.path().filename() != "cancelled.xlsx")
            << item.path();
}

// Clicks in the probe's window as a person would, through the X server: each action a line
// of xdotool arguments for the window's own coordinates ("mousemove --window %1 X Y click 3",
// "key Escape"), taken once the probe's output holds the line the action waits for.
class Person {
public:
    struct Action {
        std::string waitFor;  // a line of the probe's output, e.g. "STEP 2"
        std::string xdotool;
    };

    explicit Person(std::vector<Action> actions)
        : thread_([this, actions = std::move(actions)] {
              for (const auto& action : actions) {
                  if (!waitForLine(action.waitFor)) {
                      ADD_FAILURE() << "the probe never printed " << action.waitFor;
                      return;
                  }
                  const auto command = "xdotool search --name '^Kelvora$' " + action.xdotool + " >/dev/null 2>&1";
                  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "xdotool failed: " << action.xdotool;
              }
          }) {}
    ~Person() {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // A line of the probe's output, as it comes.
    void saw(const std::string& line) {
        {
            const std::lock_guard lock(mutex_);
            ++seen_[line];
        }
        changed_.notify_all();
    }

private:
    // Each wait takes one more sighting of its line than the waits before it took.
    bool waitForLine(const std::string& line) {
        std::unique_lock lock(mutex_);
        const int wanted = ++waited_[line];
        changed_.wait_for(lock, startTimeout, [&] { return over_ || seen_[line] >= wanted; });
        return seen_[line] >= wanted;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> seen_, waited_;
    bool over_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};

TEST_F(HostIntegration, ContextMenusOfferOnlyEditingAndAClickLetsTheNextDownloadAsk) {
    const auto home = root / "menus";
    fs::create_directories(home);
    const auto saved = home / "after-click.xlsx";
    ProbeRun run;
    {
        // Only the text field's menu is shown (the others have no items left): it is closed before
        // the next click. The page is ready once its second step runs.
        const std::string noItems = "CONTEXT_MENU []", editing = R"(CONTEXT_MENU ["cut","copy","paste","select-all"])";
        Person person({
            {"STEP 2", "mousemove --window %1 30 108 click 3"},  // a link
            {noItems, "mousemove --window %1 60 210 click 3"},  // plain text
            {noItems, "mousemove --window %1 60 35 click 3"},  // the text field
            {editing, "key Escape"},
            {"MENU_CLOSED", "mousemove --window %1 400 400 click 1"},  // the user's click, then the page's download
        });
        run = runProbe(downloadHelper + R"JS(
document.body.innerHTML =
  '<input id="field" style="position:fixed;left:20px;top:20px;width:200px;height:30px">' +
  '<a id="link" href="https://kelvora.com/about" style="position:fixed;left:20px;top:100px">kelvora.com</a>' +
  '<p id="text" style="position:fixed;left:20px;top:200px;margin:0">نص عادي</p>';
window.menus = [];
document.addEventListener('contextmenu', (event) => window.menus.push(event.target.id));
window.clicked = new Promise((resolve) => document.addEventListener('click', resolve, { once: true }));
//-- step
await Promise.race([window.clicked, sleep(30000)]);
// Well after WebKit's own mark of the click has gone, as after the export's fetch.
await sleep(2000);
download('after-click.xlsx', 'rows after a click');
await downloadsEnded(1);
return window.menus;
)JS",
                       "menus", json::array({{{"path", saved.string()}, {"confirm", false}}}), {},
                       {.onLine = [&person](const std::string& line) { person.saw(line); }});
    }
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, json::array({"link", "text", "field"})) << run.output;
    EXPECT_EQ(run.menus, json::array({json::array(), json::array(),
                                      json::array({"cut", "copy", "paste", "select-all"})}))
        << run.output;
    ASSERT_EQ(run.dialogs.size(), 1u) << run.output;
    EXPECT_EQ(fileText(saved), "rows after a click");
}

// The window draws without GL and the page without GL layers: what the page paints must
// still reach the window.
TEST_F(HostIntegration, TheWindowShowsWhatThePagePaints) {
    const auto run = runProbe(R"JS(//-- painted
const cover = document.createElement('div');
cover.style.cssText = 'position: fixed; inset: 0; z-index: 2147483647; background: rgb(200, 30, 90)';
document.body.append(cover);
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
await new Promise((r) => setTimeout(r, 500));
return 'covered';
)JS",
                              "painted");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, "covered") << run.output;
    ASSERT_TRUE(run.painted.is_array()) << run.output;
    ASSERT_EQ(run.painted.size(), 3u) << run.painted;
    const int expected[] = {200, 30, 90};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(int(run.painted[i]), expected[i], 2) << run.painted;
}

TEST_F(HostIntegration, EndsABusyPageWithTheWindow) {
    // The page never answers: the window is closed while its script still runs.
    const auto run = runProbe("//-- unanswered\nfor (;;) {}", "busy");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, "unanswered");
    EXPECT_EQ(run.leftBehind, 0) << "the busy page's process outlived the window";
}

TEST_F(HostIntegration, EndsAPageThatGrowsPastTheMemoryCeiling) {
    // Up to 3 GiB, touched page by page; the page's process is ended on the way.
    const auto run = runProbe(R"JS(
const chunks = [];
for (let mib = 0; mib < 3072; mib += 64) {
  chunks.push(new Uint8Array(64 << 20).fill(1));
  await new Promise((r) => setTimeout(r, 20));
}
return chunks.length * 64;
)JS",
                              "memory");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(run.result.is_string()) << "the page reached " << run.result << " MiB";
    EXPECT_EQ(std::string(run.result).rfind("!error", 0), 0u) << run.output;
}

TEST_F(HostIntegration, OpensNoRemoteInspectorWhateverTheEnvironmentSays) {
    int port = 0;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        ::close(probe);
    }
    std::atomic<bool> done{false}, answered{false};
    std::thread knocker([&] {
        while (!done) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) answered = true;
            ::close(client);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto where = "127.0.0.1:" + std::to_string(port);
    const auto run = runProbe("await new Promise((r) => setTimeout(r, 2000)); return 'done';", "inspector",
                              json::array(), {{"WEBKIT_INSPECTOR_HTTP_SERVER", where}, {"WEBKIT_INSPECTOR_SERVER", where}});
    done = true;
    knocker.join();
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, "done");
    EXPECT_FALSE(answered) << "something listened on " << where;
}

}  // namespace
