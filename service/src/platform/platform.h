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

// The clinic's time zone (an IANA name such as "Asia/Damascus"). useTimeZone makes it the
// zone of localTime for the whole process; call it before threads start. False for a name
// that is not a known zone.
bool useTimeZone(const std::string& zone);
std::tm localTime(int64_t seconds);

}  // namespace kelvora::platform
