#include "platform/webview2/runtime.h"

#include <array>

#include "base/windows_text.h"

namespace kelvora::platform::webview2 {
namespace {

std::optional<std::wstring> readString(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    constexpr DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, value.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

}  // namespace

std::optional<InstalledRuntime> findInstalledRuntime() {
    struct Place {
        HKEY root;
        const wchar_t* edgeUpdate;
    };
    // A machine-wide install registers under the 32-bit view (WOW6432Node); a per-user one under HKCU.
    const std::array<Place, 2> places{{{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\"},
                                        {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\"}}};
    for (const auto& place : places) {
        const std::wstring base = place.edgeUpdate;
        const auto version = readString(place.root, base + L"Clients\\" + evergreenRuntimeCode, L"pv");
        if (!version || version->empty() || *version == L"0.0.0.0") continue;
        const auto folder = readString(place.root, base + L"ClientState\\" + evergreenRuntimeCode, L"EBWebView");
        if (!folder || folder->empty()) continue;
        std::wstring dll = *folder;
        if (dll.back() != L'\\' && dll.back() != L'/') dll += L'\\';
        dll += L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        return InstalledRuntime{*version, dll};
    }
    return std::nullopt;
}

Result<LoadedRuntime> loadRuntime(const InstalledRuntime& runtime) {
    // The DLL's own folder first for what it loads in turn.
    const HMODULE module = LoadLibraryExW(runtime.clientDll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return Error{"cannot load the WebView2 runtime " + narrow(runtime.clientDll) + ": error " +
                     std::to_string(GetLastError())};
    const auto entry = reinterpret_cast<com::CreateEnvironmentEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, com::createEnvironmentExport)));
    if (!entry) {
        FreeLibrary(module);
        return Error{"the WebView2 runtime " + narrow(runtime.clientDll) + " has no " +
                     std::string(com::createEnvironmentExport)};
    }
    return LoadedRuntime{module, entry};
}

}  // namespace kelvora::platform::webview2
