#include "app/windows/bundled_service.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "base/windows_text.h"
#include "commands/windows_quote.h"

namespace kelvora::app::windows {
namespace {

// A service being started by this program either refuses connections or answers at once.
constexpr std::chrono::milliseconds startingServiceWait{2000};
constexpr DWORD pollMs = 200;

std::wstring folderOfThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring localAppData() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

class Socket {
public:
    Socket() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (started_) handle_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    ~Socket() {
        if (handle_ != INVALID_SOCKET) closesocket(handle_);
        if (started_) WSACleanup();
    }
    SOCKET get() const { return handle_; }

private:
    bool started_ = false;
    SOCKET handle_ = INVALID_SOCKET;
};

// When the process began: with its id, it names one process, whose id may later be reused.
FILETIME creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    return created;
}

// Ctrl-Break in the service's own console: it stops serving and closes its database
// cleanly; ended when it has not within the stop limit.
void stopService(HANDLE process, DWORD pid) {
    if (AttachConsole(pid)) {
        SetConsoleCtrlHandler(nullptr, TRUE);  // this program ignores the break it sends
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid);
        FreeConsole();
    }
    const auto limit = static_cast<DWORD>(std::chrono::milliseconds(BundledService::stopLimit).count());
    if (WaitForSingleObject(process, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, limit);
    }
}

// Stops the service of the record, if that very process still runs.
void stopRecordedService(const BundledService::Record& record) {
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, record.servicePid);
    if (!process) return;
    const FILETIME created = creationTime(process);
    if (CompareFileTime(&created, &record.serviceCreated) == 0) stopService(process, record.servicePid);
    CloseHandle(process);
}

}  // namespace

class BundledService::Lock {
public:
    // An abandoned lock (its holder ended while holding it) is had all the same.
    explicit Lock(HANDLE mutex) : mutex_(mutex) {
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~Lock() {
        if (mutex_) ReleaseMutex(mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE mutex_;
};

BundledService::BundledService(std::string host, int port, std::wstring dataFolderName, const std::wstring& sharedName)
    : host_(std::move(host)), port_(port), dataFolderName_(std::move(dataFolderName)) {
    lock_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + sharedName + L".service-lock").c_str());
    // Zero-filled when the first program makes it; it lasts while any running program holds it.
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Record),
                                  (L"Local\\" + sharedName + L".service").c_str());
    if (lock_ && mapping_)
        record_ = static_cast<Record*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Record)));
    if (!record_) record_ = &ownRecord_;
}

BundledService::~BundledService() {
    if (counted_) {
        const Lock held(lock_);
        if (--record_->programs == 0 && record_->servicePid != 0) {
            stopRecordedService(*record_);
            *record_ = {};
        }
    }
    if (record_ != &ownRecord_) UnmapViewOfFile(record_);
    if (mapping_) CloseHandle(mapping_);
    if (lock_) CloseHandle(lock_);
}

std::string BundledService::portalAddress() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }

// The service's own answer, not just an open port: the sign-in configuration it always serves.
BundledService::Probe BundledService::probe(std::chrono::milliseconds wait) const {
    const Socket connection;
    if (connection.get() == INVALID_SOCKET) return Probe::absent;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port_));
    if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) return Probe::absent;
    const auto waitMs = static_cast<DWORD>(wait.count());
    setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
    setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
    if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Probe::absent;
    const std::string request = "GET /api/auth/google/config HTTP/1.0\r\nHost: " + host_ + ":" + std::to_string(port_) +
                                "\r\nConnection: close\r\n\r\n";
    if (send(connection.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
        return Probe::silent;
    std::string status;
    char buffer[64];
    while (status.size() < 12) {
        const int got = recv(connection.get(), buffer, sizeof buffer, 0);
        if (got < 0 && WSAGetLastError() == WSAETIMEDOUT) return Probe::silent;
        if (got <= 0) break;
        status.append(buffer, static_cast<std::size_t>(got));
    }
    const bool ok = status.starts_with("HTTP/1.") && status.size() >= 12 && status.compare(9, 3, "200") == 0;
    return ok ? Probe::answers : Probe::absent;
}

Result<void> BundledService::ensureServing() {
    // One program at a time counts itself and looks: two starting together would each start
    // a service, and one closing meanwhile would stop the service the other finds.
    const Lock held(lock_);
    ++record_->programs;
    counted_ = true;
    // A service that listens is waited for, however loaded the machine: a second one started
    // beside it could not listen and would tell the user the service cannot start.
    switch (probe(startLimit)) {
        case Probe::answers: return {};
        case Probe::absent: return start();
        case Probe::silent: break;
    }
    return Error{"what listens at " + portalAddress() + " did not answer within " + std::to_string(startLimit.count()) +
                 " s"};
}

Result<void> BundledService::start() {
    const std::wstring folder = folderOfThisProgram();
    const std::wstring program = folder + L"kelvora-service.exe";
    // The same service command and backups as the browser-mode starter, Kelvora.cmd.
    const std::wstring backups = localAppData() + L"\\" + dataFolderName_ + L"\\backups";
    std::wstring commandLine = commands::buildWindowsCommandLine(
        {program, L"serve", L"--backup-dir", backups, L"--backup-every", L"24", L"--backup-keep", L"14"});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A console of its own that nobody sees, in a group of its own so that Ctrl-Break reaches it alone.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &process))
        return Error{"cannot start " + narrow(program) + ": error " + std::to_string(GetLastError())};
    CloseHandle(process.hThread);
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe(startingServiceWait) == Probe::answers) {
            record_->servicePid = process.dwProcessId;
            record_->serviceCreated = creationTime(process.hProcess);
            startedHere_ = true;
            CloseHandle(process.hProcess);
            return {};
        }
        if (WaitForSingleObject(process.hProcess, pollMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            return Error{"the service ended with code " + std::to_string(code) + " before it answered"};
        }
    }
    stopService(process.hProcess, process.dwProcessId);
    CloseHandle(process.hProcess);
    return Error{"the service did not answer within " + std::to_string(startLimit.count()) + " s"};
}

}  // namespace kelvora::app::windows
