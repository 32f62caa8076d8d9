#include "app/windows/portal_in_browser.h"

#include <windows.h>

#include <optional>

#include "base/windows_text.h"
#include "commands/opener.h"
#include "commands/windows_quote.h"
#include "kelvora/settings.h"

namespace kelvora::app::windows {
namespace {

// Edge registers its program under App Paths, machine-wide or for the user.
std::optional<std::wstring> edgeProgram() {
    constexpr const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        wchar_t path[MAX_PATH * 2];
        DWORD size = sizeof path;
        if (RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS && path[0])
            return std::wstring(path);
    }
    return std::nullopt;
}

// Edge stays open as long as the user likes: started, not waited for.
bool openInEdgeAppWindow(const std::wstring& program, const std::string& address) {
    std::wstring commandLine = commands::buildWindowsCommandLine({program, L"--app=" + widen(address)});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

bool openPortalInBrowser(const std::string& address) {
    if (const auto edge = edgeProgram(); edge && openInEdgeAppWindow(*edge, address)) return true;
    return static_cast<bool>(commands::systemOpener()->open(address));
}

void tell(std::wstring_view sentence) {
    const std::wstring text(sentence);
    MessageBoxW(nullptr, text.c_str(), widen(settings::productName).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_RTLREADING | MB_RIGHT | MB_SETFOREGROUND);
}

}  // namespace kelvora::app::windows
