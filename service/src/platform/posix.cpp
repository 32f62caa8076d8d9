// The service on Linux and other POSIX systems.
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace kelvora::platform {
namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

std::string utf8(const fs::path& path) { return path.string(); }

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

// A thread waits for SIGINT or SIGTERM, which every thread of the process blocks.
struct StopRequests::State {
    sigset_t signals;
    std::atomic<bool> closing{false};
    std::thread waiter;
};

StopRequests::StopRequests(std::function<void()> stop) : state_(std::make_unique<State>()) {
    State& s = *state_;
    sigemptyset(&s.signals);
    sigaddset(&s.signals, SIGINT);
    sigaddset(&s.signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s.signals, nullptr);
    s.waiter = std::thread([&s, stop = std::move(stop)] {
        int signal = 0;
        sigwait(&s.signals, &signal);
        if (!s.closing) stop();
    });
}

StopRequests::~StopRequests() {
    // Wakes the waiter if no request came, and waits for a stop that is under way.
    state_->closing = true;
    pthread_kill(state_->waiter.native_handle(), SIGTERM);
    state_->waiter.join();
}

fs::path defaultDatabase(const fs::path& configured) { return configured; }

std::string defaultUiDir(const std::string& configured) { return configured; }

namespace {

void createPrivateFolders(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return;
    createPrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create the folder " + folder.string());
}

}  // namespace

void prepareDataFile(const fs::path& file) {
    createPrivateFolders(file.parent_path());
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // SQLite reports why it cannot open the file
    ::fchmod(fd, 0600);
    ::close(fd);
    // Files an earlier run left behind follow the database's mode from now on.
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((file.string() + suffix).c_str(), 0600);
}

struct FileLock::Handle {
    int fd = -1;
};

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

FileLock::~FileLock() { ::close(handle_->fd); }

std::unique_ptr<FileLock> FileLock::tryTake(const fs::path& file, Mode mode) {
    createPrivateFolders(file.parent_path());
    auto handle = std::make_unique<Handle>();
    handle->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle->fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + file.string());
    // flock, not fcntl: SQLite's own fcntl locks on the database are released by any close of the
    // file in the process, and these locks are on a file of their own anyway.
    if (::flock(handle->fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle->fd);
        if (error == EWOULDBLOCK) return nullptr;
        throw std::system_error(error, std::generic_category(), "cannot lock " + file.string());
    }
    return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, v] : environment) replaced = replaced || key == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [key, v] : environment) env.push_back(key + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool useTimeZone(const std::string& zone) {
    if (!fs::exists(fs::path("/usr/share/zoneinfo") / zone)) return false;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    return true;
}

std::tm localTime(int64_t seconds) {
    std::tm tm{};
    const time_t t = static_cast<time_t>(seconds);
    ::localtime_r(&t, &tm);
    return tm;
}

}  // namespace kelvora::platform
