#pragma once
// Starts the test build of the host (kelvora-host-probe) under the display of
// the test run with a throwaway home and a stand-in opener, and reads back what
// it printed. Each start is bounded by a timeout.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvora::tests {

namespace fs = std::filesystem;
using nlohmann::json;

inline constexpr auto startTimeout = std::chrono::seconds(60);

struct ProbeRun {
    int status = -1;
    bool timedOut = false;
    int leftBehind = 0;  // processes of this start still alive after the host exited
    json window;
    json dialogs = json::array();  // what each save dialog showed, in order
    json menus = json::array();  // the items of each context menu shown, in order
    json result;
    json painted;  // [r, g, b] at the middle of the window, for a "//-- painted" script
    json committed = json::array();  // each document the window committed to after the first load, in order
    int toplevels = -1;  // GTK windows open when the probe last told (at its result)
    std::string output;
};

// What a start may add: the probe's own options (--memory-ceiling=256, ...), a
// function handed each line of its output as soon as it is read, and a signal
// sent to the probe once its output holds a line starting with signalAfter.
struct ProbeExtras {
    std::vector<std::string> options = {};
    std::function<void(const std::string& line)> onLine = {};
    std::string signalAfter = {};
    int signal = 0;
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
    // Each line of its output is also handed to `extras.onLine` as soon as it is read.
    static ProbeRun runProbe(const std::string& script, const std::string& home, const json& answers = json::array(),
                             const std::map<std::string, std::string>& extraEnv = {}, const ProbeExtras& extras = {}) {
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
        std::vector<std::string> arguments{probe};
        arguments.insert(arguments.end(), extras.options.begin(), extras.options.end());
        arguments.insert(arguments.end(), {scriptArg, answersArg});
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, probe.c_str(), &actions, &attributes, argv.data(), envp.data());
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
        bool signalled = false;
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
            if (extras.signal && !signalled && ("\n" + run.output).find("\n" + extras.signalAfter) != std::string::npos) {
                ::kill(pid, extras.signal);
                signalled = true;
            }
            if (!extras.onLine) continue;
            // The lines this read completed.
            const auto from = complete == std::string::npos ? 0 : complete + 1;
            const auto to = run.output.rfind('\n');
            if (to == std::string::npos || to < from) continue;
            std::istringstream fresh(run.output.substr(from, to - from));
            for (std::string line; std::getline(fresh, line);) extras.onLine(line);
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
            if (line.rfind("COMMITTED ", 0) == 0) run.committed.push_back(line.substr(10));
            if (line.rfind("TOPLEVELS ", 0) == 0) run.toplevels = std::stoi(line.substr(10));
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

    inline static fs::path root;
};

}  // namespace kelvora::tests
