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

namespace fs = std::filesystem;
using nlohmann::json;

extern char** environ;

namespace {

constexpr auto startTimeout = std::chrono::seconds(60);

struct ProbeRun {
    int status = -1;
    bool timedOut = false;
    int leftBehind = 0;  // processes of this start still alive after the host exited
    json window;
    json dialogs = json::array();  // what each save dialog showed, in order
    json menus = json::array();  // the items of each context menu shown, in order
    json result;
    json painted;  // [r, g, b] at the middle of the window, for a "//-- painted" script
    std::string output;
};

class HostIntegration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("kelvora-host-it-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        // Stands in for xdg-open: records each call's arguments (count, then one per line)
        // and fails with status 1 for links that end in "?fail"; links that end in "?slow" take a second.
        const auto opener = root / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$#\" \"$@\" >> '" << (root / "opener.log").string() << "'\n"
                              << "case \"$1\" in *'?slow') sleep 1;; esac\n"
                              << "case \"$1\" in *'?fail') exit 1;; esac\nexit 0\n";
        ::chmod(opener.c_str(), 0755);
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_FAIL() << "DISPLAY is not set: run the host tests under a display, e.g. "
                            "xvfb-run -a ctest --test-dir build -R host";
        fs::remove(root / "opener.log");
    }

    static std::string openerLog() {
        std::ifstream in(root / "opener.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Starts the probe with a throwaway home and the fake opener first on PATH;
    // its save dialogs are answered in order from `answers` (see host_probe.cpp).
    // Each line of its output is also handed to `onLine` as soon as it is read.
    static ProbeRun runProbe(const std::string& script, const std::string& home, const json& answers = json::array(),
                             const std::map<std::string, std::string>& extraEnv = {},
                             const std::function<void(const std::string& line)>& onLine = {}) {
        const auto scriptPath = root / "script.js";
        std::ofstream(scriptPath) << script;
        const auto answersPath = root / "answers.json";
        std::ofstream(answersPath) << answers.dump();

        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        const auto homeDir = root / home;
        fs::create_directories(homeDir / "cache");
        env["HOME"] = homeDir.string();
        env["XDG_DATA_HOME"] = (homeDir / "data").string();
        env["XDG_CACHE_HOME"] = (homeDir / "cache").string();
        env["XDG_CONFIG_HOME"] = (homeDir / "config").string();
        env["PATH"] = (root / "bin").string() + ":" + env["PATH"];
        env["GTK_A11Y"] = "none";
        // No session bus: otherwise GLib autolaunches one (and an accessibility bus under
        // this run's throwaway cache) that outlives the test and confuses the next start.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root / "no-bus").string();
        env["NO_AT_BRIDGE"] = "1";
        for (const auto& [name, value] : extraEnv) env[name] = value;
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so a timeout ends the web processes too
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::string probe = KELVORA_HOST_PROBE;
        std::string scriptArg = scriptPath.string();
        std::string answersArg = answersPath.string();
        char* argv[] = {probe.data(), scriptArg.data(), answersArg.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, probe.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pipeFds[1]);
        ProbeRun run;
        if (spawned != 0) {
            ::close(pipeFds[0]);
            ADD_FAILURE() << "cannot start the probe: " << std::strerror(spawned);
            return run;
        }

        const auto deadline = std::chrono::steady_clock::now() + startTimeout;
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                run.timedOut = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            pollfd fd{pipeFds[0], POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            const auto n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            const auto complete = run.output.rfind('\n');
            run.output.append(buffer, static_cast<std::size_t>(n));
            if (!onLine) continue;
            // The lines this read completed.
            const auto from = complete == std::string::npos ? 0 : complete + 1;
            const auto to = run.output.rfind('\n');
            if (to == std::string::npos || to < from) continue;
            std::istringstream fresh(run.output.substr(from, to - from));
            for (std::string line; std::getline(fresh, line);) onLine(line);
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.leftBehind = processesWithHome(homeDir.string(), std::chrono::seconds(5));

        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("WINDOW ", 0) == 0) run.window = json::parse(line.substr(7), nullptr, false);
            if (line.rfind("SAVE_DIALOG ", 0) == 0) run.dialogs.push_back(json::parse(line.substr(12), nullptr, false));
            if (line.rfind("CONTEXT_MENU ", 0) == 0) run.menus.push_back(json::parse(line.substr(13), nullptr, false));
            if (line.rfind("PAINTED ", 0) == 0) run.painted = json::parse(line.substr(8), nullptr, false);
            if (line.rfind("RESULT ", 0) == 0) {
                const auto text = line.substr(7);
                run.result = text.rfind("!error", 0) == 0 ? json(text) : json::parse(text, nullptr, false);
            }
        }
        return run;
    }

    // Processes whose environment names this start's home: the host's helper
    // processes inherit it. Waits up to `grace` for them to go.
    static int processesWithHome(const std::string& home, std::chrono::seconds grace) {
        const auto needle = "HOME=" + home;
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (;;) {
            int alive = 0;
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const auto name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream in(entry.path() / "environ", std::ios::binary);
                std::string environment{std::istreambuf_iterator<char>(in), {}};
                std::size_t at = 0;
                for (std::size_t end; (end = environment.find('\0', at)) != std::string::npos; at = end + 1)
                    if (environment.compare(at, end - at, needle) == 0) ++alive;
            }
            if (alive == 0 || std::chrono::steady_clock::now() > deadline) return alive;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static fs::path root;
};

fs::path HostIntegration::root;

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
const settle = async (promise) => {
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

const frame = document.createElement('iframe');
frame.srcdoc = '<p>frame</p>';
document.body.append(frame);
await new Promise((r) => frame.onload = r);

const core = await window.fixtureBundle.core();
const link = 'whatsapp://send?phone=12345678';
const slowCalls = await Promise.all([1, 2, 3, 4, 5].map(() => settle(core.invoke('open_external_url', { url: link + '?slow' }))));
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
  slowCalls,
  accepted: await settle(core.invoke('open_external_url', { url: 'https://wa.me/963912345678?text=a b' })),
  appLink: await settle(core.invoke('open_external_url', { url: 'whatsapp://send?phone=12345678' })),
  refused: await settle(core.invoke('open_external_url', { url: 'https://example.com/963912345678' })),
  failing: await settle(core.invoke('open_external_url', { url: 'whatsapp://send?phone=12345678?fail' })),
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
    const auto run = runProbe(pageScript, "page");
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
    // One opener at a time: the first of five slow calls runs, the others are refused at once.
    int resolved = 0, busy = 0;
    for (const auto& call : r["slowCalls"]) {
        if (call == json({{"resolved", nullptr}})) ++resolved;
        if (call == json({{"rejected", "another external link is still being opened"}})) ++busy;
    }
    EXPECT_EQ(resolved, 1) << r["slowCalls"];
    EXPECT_EQ(busy, 4) << r["slowCalls"];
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
                       [&person](const std::string& line) { person.saw(line); });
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
