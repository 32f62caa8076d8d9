// The Windows opener: rundll32 url.dll,FileProtocolHandler <link>, which hands
// the link to the program registered for its scheme.

#include <windows.h>

#include <string>
#include <vector>

#include "base/windows_text.h"
#include "commands/external_url.h"
#include "commands/opener.h"
#include "commands/windows_quote.h"

namespace kelvora::commands {
namespace {

Error failedToOpen(DWORD error) {
    wchar_t* message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = message ? message : L"error " + std::to_wstring(error);
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return {"failed to open external URL: " + narrow(text)};
}

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value) CloseHandle(value);
    }
};

// Starts argv[0] by the ordinary program search, with each part quoted by the
// command-line rules so that nothing in a link can add arguments, and waits.
Result<void> runAndWait(const std::vector<std::wstring>& argv) {
    std::wstring commandLine = buildWindowsCommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Inherits the environment and standard streams; no creation flags of its own.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return failedToOpen(GetLastError());
    const Handle processHandle{process.hProcess};
    const Handle threadHandle{process.hThread};
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_FAILED) return failedToOpen(GetLastError());
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) return failedToOpen(GetLastError());
    if (code != 0) return Error{openerExitedText(formatExitStatus(code))};
    return {};
}

class RundllOpener final : public Opener {
public:
    Result<void> open(std::string_view url) override {
        return runAndWait({L"rundll32", L"url.dll,FileProtocolHandler", widen(url)});
    }
};

}  // namespace

Result<void> ProcessOpener::open(std::string_view url) {
    return runAndWait({widen(program_), widen(url)});
}

std::unique_ptr<Opener> systemOpener() { return std::make_unique<RundllOpener>(); }

}  // namespace kelvora::commands
