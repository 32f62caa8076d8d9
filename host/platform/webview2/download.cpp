#include "platform/webview2/webview2_shell.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace kelvora::platform::webview2 {

std::optional<std::wstring> knownFolder(const GUID& folder) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(folder, KF_FLAG_CREATE, nullptr, &path))) {
        CoTaskMemFree(path);
        return std::nullopt;
    }
    std::wstring copy(path);
    CoTaskMemFree(path);
    return copy;
}

namespace {

// The system's save dialog on the Downloads folder with the page's file name; it asks
// itself before replacing a file. Nothing when the user cancels.
std::optional<std::wstring> askWhereToSave(HWND owner, std::wstring_view suggested) {
    const auto slash = suggested.find_last_of(L"\\/");
    std::wstring name(slash == std::wstring_view::npos ? suggested : suggested.substr(slash + 1));
    if (name.empty()) name = L"download";
    std::wstring file(32768, L'\0');
    name.copy(file.data(), std::min(name.size(), file.size() - 1));
    const auto downloads = knownFolder(FOLDERID_Downloads);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = downloads ? downloads->c_str() : nullptr;
    dialog.lpstrTitle = L"حفظ الملف";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return file;
}

}  // namespace

void watchDownloads(com::ICoreWebView2* view, HWND owner, const ShellConfig& config) {
    ComPtr<com::ICoreWebView2_4> withDownloads;
    // A runtime too old for the event is refused at start (the environment's oldest runtime).
    if (FAILED(view->QueryInterface(__uuidof(com::ICoreWebView2_4), &withDownloads))) return;
    auto asking = std::make_shared<bool>(false);
    auto handler = DownloadStarting::make(
        [owner, &config, asking](com::ICoreWebView2*, com::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            ComPtr<com::ICoreWebView2DownloadOperation> operation;
            TaskString uri;
            if (SUCCEEDED(args->get_DownloadOperation(&operation))) operation->get_Uri(uri.put());
            // Only the page's own generated files (the export), one question at a time:
            // a page cannot stack up dialogs (or files) with one click.
            if (*asking || config.judgeNavigation(narrow(uri.view())) != NavigationVerdict::download) {
                args->put_Cancel(TRUE);
                return S_OK;
            }
            TaskString suggested;
            args->get_ResultFilePath(suggested.put());
            *asking = true;
            const auto path = askWhereToSave(owner, suggested.view());
            *asking = false;
            if (!path) {
                args->put_Cancel(TRUE);
                return S_OK;
            }
            args->put_ResultFilePath(path->c_str());
            args->put_Handled(TRUE);  // no download bar of the engine's own
            return S_OK;
        });
    com::EventRegistrationToken token{};
    withDownloads->add_DownloadStarting(handler.Get(), &token);
}

}  // namespace kelvora::platform::webview2
