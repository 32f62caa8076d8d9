// The service on Windows.
#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "platform/tzif.h"
#include "platform/zone_table.h"

namespace kelvora::platform {
namespace fs = std::filesystem;

namespace {

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring widen(std::string_view text) {
    // Invalid UTF-8 becomes U+FFFD rather than an error: the result still names no file.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string lastError() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? narrow(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

fs::path executableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) throw std::runtime_error("cannot find the executable's folder: " + lastError());
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

fs::path pathFromUtf8(std::string_view text) { return fs::path(widen(text)); }

std::string utf8(const fs::path& path) { return narrow(path.native()); }

std::vector<std::string> arguments(int, char**) {
    // What the service prints is UTF-8; so is what it reads from its command line.
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

// Console control events arrive on a thread the system starts for each one.
struct StopRequests::State {};

namespace {

std::mutex stopMutex;
std::function<void()> stopAction;

BOOL WINAPI onConsoleEvent(DWORD event) {
    {
        std::lock_guard lock(stopMutex);
        if (!stopAction) return FALSE;  // a second request: the default handler ends the process
        const auto stop = std::exchange(stopAction, nullptr);
        stop();
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process as soon as this returns: wait here while the main thread
        // closes the database and leaves main(), which ends the process itself.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

StopRequests::StopRequests(std::function<void()> stop) : state_(std::make_unique<State>()) {
    std::lock_guard lock(stopMutex);
    stopAction = std::move(stop);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequests::~StopRequests() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard lock(stopMutex);  // waits for a stop that is under way
    stopAction = nullptr;
}

fs::path defaultDatabase(const fs::path& configured) {
    wchar_t* folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        throw std::runtime_error("cannot find the user's local application data folder");
    const fs::path local(folder);
    CoTaskMemFree(folder);
    return local / KELVORA_DATA_FOLDER_NAME / configured.filename();
}

std::string defaultUiDir(const std::string&) { return utf8(executableFolder() / "ui"); }

namespace {

// An access list that gives the account running the service full control and nobody else
// anything, inherited by everything created below the folder.
class OwnerOnlyAccess {
public:
    OwnerOnlyAccess() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            throw std::runtime_error("cannot read the process token: " + lastError());
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const bool ok = GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        CloseHandle(token);
        if (!ok) throw std::runtime_error("cannot read the process token: " + lastError());

        EXPLICIT_ACCESS_W access{};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_USER;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid);
        if (SetEntriesInAclW(1, &access, nullptr, &acl_) != ERROR_SUCCESS)
            throw std::runtime_error("cannot build an access list");
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor_, TRUE, acl_, FALSE);
        SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnlyAccess() { LocalFree(acl_); }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<unsigned char> user_;
    PACL acl_ = nullptr;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

void createPrivateFolders(const fs::path& folder, std::optional<OwnerOnlyAccess>& access) {
    std::error_code ec;
    if (folder.empty() || folder == folder.root_path() || fs::is_directory(folder, ec)) return;
    createPrivateFolders(folder.parent_path(), access);
    if (!access) access.emplace();
    if (!CreateDirectoryW(folder.c_str(), access->attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create the folder " + utf8(folder) + ": " + lastError());
}

}  // namespace

void prepareDataFile(const fs::path& file) {
    // Files take their access list from the folder; an existing folder keeps the one it has
    // (the user's own data folder is private to them already).
    std::optional<OwnerOnlyAccess> access;
    createPrivateFolders(file.parent_path(), access);
}

struct FileLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

FileLock::~FileLock() { CloseHandle(handle_->file); }

std::unique_ptr<FileLock> FileLock::tryTake(const fs::path& file, Mode mode) {
    std::optional<OwnerOnlyAccess> access;
    createPrivateFolders(file.parent_path(), access);
    auto handle = std::make_unique<Handle>();
    handle->file = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the lock file " + utf8(file) + ": " + lastError());
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(handle->file, flags, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(handle->file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return nullptr;
        SetLastError(error);
        throw std::runtime_error("cannot lock " + utf8(file) + ": " + lastError());
    }
    return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

void syncFolder(const fs::path&) {}

int runProgram(const std::vector<std::string>&, const std::vector<std::pair<std::string, std::string>>&) {
    // Only the PostgreSQL backup runs a program, and the Windows build has no PostgreSQL store.
    return -1;
}

namespace {
std::optional<tzif::Zone> clinicZone;
}

bool useTimeZone(const std::string& zone) {
    for (size_t i = 0; i < tzif::kEmbeddedZoneCount; ++i) {
        const auto& z = tzif::kEmbeddedZones[i];
        if (zone != z.name) continue;
        clinicZone = tzif::parse(std::string_view(z.data, z.size));
        return clinicZone.has_value();
    }
    return false;
}

std::tm localTime(int64_t seconds) {
    const int64_t local = seconds + (clinicZone ? tzif::offsetAt(*clinicZone, seconds) : 0);
    const __time64_t t = local;
    std::tm tm{};
    _gmtime64_s(&tm, &t);
    return tm;
}

}  // namespace kelvora::platform
