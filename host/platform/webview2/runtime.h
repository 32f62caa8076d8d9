#pragma once

// Finding the installed WebView2 runtime the way the SDK's loader does, with nothing of
// WebView2 linked at build time.

#include <windows.h>

#include <optional>
#include <string>

#include "base/result.h"
#include "platform/webview2/webview2.h"

namespace kelvora::platform::webview2 {

// The Evergreen runtime's product code in EdgeUpdate's registry keys.
inline constexpr const wchar_t* evergreenRuntimeCode = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct InstalledRuntime {
    std::wstring version;  // "pv" of the runtime's Clients key
    std::wstring clientDll;  // <version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
};

// The installed Evergreen runtime, machine-wide first, then the user's own. Microsoft's
// documented check: the Clients key's "pv" exists and is neither empty nor 0.0.0.0. The
// client DLL lies in the version folder that the ClientState key's "EBWebView" names.
std::optional<InstalledRuntime> findInstalledRuntime();

// The runtime's client DLL, loaded, and its environment entry.
struct LoadedRuntime {
    HMODULE module = nullptr;
    com::CreateEnvironmentEntry createEnvironment = nullptr;
};
Result<LoadedRuntime> loadRuntime(const InstalledRuntime& runtime);

}  // namespace kelvora::platform::webview2
