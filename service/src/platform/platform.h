#pragma once
// What the service needs from the operating system. One implementation per platform:
// posix.cpp (Linux) and windows.cpp; nothing else in the service includes a system header
// for these things.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora::platform {

// Paths travel through the service as UTF-8 text (arguments, settings, SQLite file names);
// these two convert at the edge, also on Windows where paths are UTF-16.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8(const std::filesystem::path& path);

// The command line as UTF-8 arguments, the program name first. On Windows they come from
// the wide command line, and the console is switched to UTF-8 for what the service prints.
std::vector<std::string> arguments(int argc, char** argv);

// While one exists, a stop request (Ctrl-C; a service manager's TERM on POSIX; Ctrl-Break,
// closing the console window, log-off or shutdown on Windows) calls `stop` once, on a thread
// of its own. Create it before any other thread starts.
class StopRequests {
public:
    explicit StopRequests(std::function<void()> stop);
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The database `serve` and the admin commands use when no --db is given: the configured
// path on POSIX; on Windows a file of that name in the user's own data folder
// (%LOCALAPPDATA%\Kelvora).
std::filesystem::path defaultDatabase(const std::filesystem::path& configured);

// The built portal `serve` shows when no --ui-dir is given (UTF-8): the configured folder on
// POSIX; on Windows the `ui` folder beside the executable, wherever it was started from.
std::string defaultUiDir(const std::string& configured);

// Makes a data file readable by the service's own account only, before it is first opened:
// folders on the way that do not exist yet are created for the owner alone; on POSIX the file
// itself becomes 0600 (SQLite gives its -wal and -shm files the same mode). On Windows a
// created folder gets a protected access list that names the owner alone, and the files in it
// inherit that list.
void prepareDataFile(const std::filesystem::path& file);

// A lock on a file (made when missing, readable by the owner alone), held until the object is
// destroyed or the process ends in any way, kill -9 included. Shared holders exclude an
// exclusive one and the other way round; across processes only. Null when another process
// holds a lock that excludes this one.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    static std::unique_ptr<FileLock> tryTake(const std::filesystem::path& file, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    struct Handle;

private:
    explicit FileLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// After a file was renamed into a folder: the folder's entries reach the disk (POSIX; Windows
// keeps its folder entries itself).
void syncFolder(const std::filesystem::path& folder);

// Runs a program (looked up on PATH) with these arguments, the program first, never through a
// shell; `environment` is added to this process's own for the program alone. Its output goes
// where this process's goes. Its exit code, or -1 when it could not run or ended by a signal.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment);

// The clinic's time zone (an IANA name such as "Asia/Damascus"). useTimeZone makes it the
// zone of localTime for the whole process; call it before threads start. False for a name
// that is not a known zone.
bool useTimeZone(const std::string& zone);
std::tm localTime(int64_t seconds);

}  // namespace kelvora::platform
