#pragma once

// What the WebView2 backend's files share: window.cpp owns the window and the web view and
// calls each of the others once the web view exists.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "platform/webview2/com.h"

namespace kelvora::platform::webview2 {

// The window message that carries a page call's reply back to the window's thread:
// lParam is a Settlement the bridge made; window.cpp hands it to settleOnWindowThread.
inline constexpr UINT settleMessage = WM_APP + 1;

// The options the environment is created with: the private scheme registered as secure,
// with an authority ("kelvora://localhost"), reachable from the portal's own origin only.
ComPtr<com::ICoreWebView2EnvironmentOptions> environmentOptions(const ShellConfig& config);

// Serves the private scheme's requests from the configured handler (scheme.cpp).
void serveScheme(com::ICoreWebView2* view, com::ICoreWebView2Environment* environment, const ShellConfig& config);

// What the private scheme answers for one request the web view made (scheme.cpp): requests of
// any other host of the scheme are refused, as are methods other than GET and HEAD and paths
// longer than the scheme takes; every answer carries a content security policy.
SchemeResponse answerSchemeRequest(const ShellConfig& config, std::string_view uri, std::string_view method);

// Adds the bridge script to every document and routes the page's calls to the dispatcher
// (bridge.cpp); ready runs once the script is in place, so the first page already has it.
void installBridge(com::ICoreWebView2* view, HWND window, const ShellConfig& config, std::function<void()> ready);
// Settles one page call on the window's thread (the settleMessage's lParam).
void settleOnWindowThread(com::ICoreWebView2* view, LPARAM settlement);

// Offers the page's downloads of its own generated files through the save dialog (download.cpp).
void watchDownloads(com::ICoreWebView2* view, HWND owner, const ShellConfig& config);

// The user's local application data folder (%LOCALAPPDATA%), or nothing.
std::optional<std::wstring> knownFolder(const GUID& folder);

}  // namespace kelvora::platform::webview2
