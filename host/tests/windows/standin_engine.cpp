// A stand-in for the WebView2 runtime's client DLL, of the tests' own: placed where the
// registry says the runtime is (EBWebView\x64\EmbeddedBrowserWebView.dll), it exports the
// environment entry and implements the declared interfaces just far enough for the host's
// WebView2 backend to run under wine. Once the backend has shown the start page, it plays a
// fixed scenario against the backend's handlers (navigations, requests of the private scheme,
// page messages, a new window, a download), records what the backend answered in
// standin-record.json beside this DLL, and closes the window once every awaited reply is in.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cwchar>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/windows_text.h"
#include "platform/webview2/webview2.h"

namespace com = kelvora::platform::webview2::com;
using nlohmann::json;

namespace {

using kelvora::narrow;
using kelvora::widen;

LPWSTR taskCopy(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

// Objects that live as long as the DLL, or on the scenario's stack: counting is not needed.
template <typename Interface>
struct Unowned : Interface {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

json record = json::object();
HWND parentWindow = nullptr;
std::string bridgeScript;
std::size_t awaitedReplies = 0;

void writeRecordAndClose() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&writeRecordAndClose), &self);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring file(path);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"standin-record.json";
    const std::string text = record.dump(2);
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
    PostMessageW(parentWindow, WM_CLOSE, 0, 0);
}

struct Response final : Unowned<com::ICoreWebView2WebResourceResponse> {
    json answer;
};

struct Settings final : Unowned<com::ICoreWebView2Settings> {
    HRESULT set(const char* name, BOOL value) {
        record["settings"][name] = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL v) override { return set("script", v); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL v) override { return set("webMessage", v); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return set("statusBar", v); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return set("devTools", v); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override { return set("contextMenus", v); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL v) override { return set("hostObjects", v); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return set("zoomControl", v); }
};

struct NavigationArgs final : Unowned<com::ICoreWebView2NavigationStartingEventArgs> {
    std::wstring uri;
    BOOL byUser = FALSE;
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = taskCopy(uri), S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = byUser, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel = value, S_OK; }
};

struct PermissionArgs final : Unowned<com::ICoreWebView2PermissionRequestedEventArgs> {
    int state = com::permissionStateDefault;
    HRESULT STDMETHODCALLTYPE put_State(com::PermissionState value) override { return state = value, S_OK; }
};

struct NewWindowArgs final : Unowned<com::ICoreWebView2NewWindowRequestedEventArgs> {
    std::wstring uri;
    BOOL handled = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = taskCopy(uri), S_OK; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled = value, S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = FALSE, S_OK; }
};

struct Request final : Unowned<com::ICoreWebView2WebResourceRequest> {
    std::wstring uri, method;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = taskCopy(uri), S_OK; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return *out = taskCopy(method), S_OK; }
};

struct RequestArgs final : Unowned<com::ICoreWebView2WebResourceRequestedEventArgs> {
    Request request;
    Response* response = nullptr;
    HRESULT STDMETHODCALLTYPE get_Request(com::ICoreWebView2WebResourceRequest** out) override {
        return *out = &request, S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(com::ICoreWebView2WebResourceResponse* value) override {
        return response = static_cast<Response*>(value), S_OK;
    }
};

struct MessageArgs final : Unowned<com::ICoreWebView2WebMessageReceivedEventArgs> {
    std::wstring source, message;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return *out = taskCopy(source), S_OK; }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { return *out = taskCopy(message), S_OK; }
};

struct DownloadOperation final : Unowned<com::ICoreWebView2DownloadOperation> {
    std::wstring uri;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return *out = taskCopy(uri), S_OK; }
};

struct DownloadArgs final : Unowned<com::ICoreWebView2DownloadStartingEventArgs> {
    DownloadOperation operation;
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(com::ICoreWebView2DownloadOperation** out) override {
        return *out = &operation, S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel = value, S_OK; }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
        return *out = taskCopy(L"C:\\users\\Public\\Downloads\\file.bin"), S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
};

class WebView final : public Unowned<com::ICoreWebView2_4> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(com::ICoreWebView2) || iid == __uuidof(com::ICoreWebView2_4)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE get_Settings(com::ICoreWebView2Settings** out) override { return *out = &settings_, S_OK; }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return *out = taskCopy(source_), S_OK; }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        record["started"] = narrow(uri);
        source_ = uri;
        // The scenario runs from the host's own message loop, as the engine's events do.
        SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            instance().playScenario();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(com::ICoreWebView2NavigationStartingEventHandler* h,
                                                     com::EventRegistrationToken*) override {
        return navigation_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(com::ICoreWebView2NavigationStartingEventHandler* h,
                                                          com::EventRegistrationToken*) override {
        return frameNavigation_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(com::ICoreWebView2PermissionRequestedEventHandler* h,
                                                      com::EventRegistrationToken*) override {
        return permission_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, com::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
        bridgeScript = narrow(script);
        record["documentScripts"] = record.value("documentScripts", 0) + 1;
        return done->Invoke(S_OK, L"1");
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
        record["replies"].push_back(json::parse(narrow(message)));
        if (record["replies"].size() == awaitedReplies) writeRecordAndClose();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(com::ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     com::EventRegistrationToken*) override {
        return message_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(com::ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     com::EventRegistrationToken*) override {
        return newWindow_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(com::ICoreWebView2WebResourceRequestedEventHandler* h,
                                                       com::EventRegistrationToken*) override {
        return request_ = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, com::WebResourceContext context) override {
        record["requestFilters"].push_back({narrow(uri), static_cast<int>(context)});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(com::ICoreWebView2DownloadStartingEventHandler* h,
                                                   com::EventRegistrationToken*) override {
        return download_ = h, S_OK;
    }

    static WebView& instance() {
        static WebView view;
        return view;
    }

private:
    void navigate(const std::wstring& uri, BOOL byUser, bool frame) {
        NavigationArgs args;
        args.uri = uri;
        args.byUser = byUser;
        (frame ? frameNavigation_ : navigation_)->Invoke(this, &args);
        record[frame ? "frameNavigations" : "navigations"].push_back(
            {{"uri", narrow(uri)}, {"byUser", byUser != FALSE}, {"cancelled", args.cancel != FALSE}});
    }

    void request(const std::wstring& uri, const std::wstring& method) {
        RequestArgs args;
        args.request.uri = uri;
        args.request.method = method;
        request_->Invoke(this, &args);
        json answer = args.response ? args.response->answer : json(nullptr);
        answer["uri"] = narrow(uri);
        answer["method"] = narrow(method);
        record["requests"].push_back(answer);
    }

    void post(const std::wstring& source, const json& message) {
        MessageArgs args;
        args.source = source;
        args.message = widen(message.dump());
        message_->Invoke(this, &args);
    }

    void playScenario() {
        for (const auto& [uri, byUser] : std::vector<std::pair<std::wstring, BOOL>>{
                 {L"kelvora://localhost/index.html#/dashboard", FALSE},
                 {L"https://evil.example/", TRUE},
                 {L"https://kelvora.com/about", FALSE},
                 {L"blob:kelvora://localhost/5f0c", TRUE},
                 {L"about:blank", FALSE}})
            navigate(uri, byUser, false);
        navigate(L"https://evil.example/frame", FALSE, true);
        navigate(L"kelvora://localhost/index.html", FALSE, true);

        request(L"kelvora://localhost/", L"GET");
        request(L"kelvora://localhost/dashboard?x=1", L"GET");
        request(L"kelvora://localhost/assets/core-Fx7test1.js", L"GET");
        request(L"kelvora://otherhost/index.html", L"GET");
        request(L"kelvora://localhost/index.html", L"POST");
        request(L"kelvora://localhost/" + std::wstring(4096, L'a'), L"GET");

        PermissionArgs permission;
        permission_->Invoke(this, &permission);
        record["permissionState"] = permission.state;

        NewWindowArgs window;
        window.uri = L"https://evil.example/popup";
        newWindow_->Invoke(this, &window);
        record["newWindowHandled"] = window.handled != FALSE;

        DownloadArgs download;
        download.operation.uri = L"https://evil.example/file.bin";
        download_->Invoke(this, &download);
        record["foreignDownloadCancelled"] = download.cancel != FALSE;

        // The page's bridge, as its script would post: the run's secret is in the script.
        std::smatch secret;
        std::regex_search(bridgeScript, secret, std::regex("const secret = \"([0-9a-f]+)\""));
        record["bridgeHasSecret"] = !secret.empty();
        const std::string key = secret.empty() ? "" : secret[1].str();
        const auto call = [](std::string command, json args) { return json{{"command", command}, {"args", args}}.dump(); };
        const std::wstring portal = L"kelvora://localhost/index.html#/dashboard/chats";
        awaitedReplies = 4;
        post(portal, {{"secret", key}, {"id", 1}, {"activation", true}, {"action", 1},
                      {"call", call("open_external_url", {{"url", "whatsapp://send?phone=963912345678"}})}});
        post(portal, {{"secret", key}, {"id", 2}, {"activation", true}, {"action", 2}, {"call", call("nope", json::object())}});
        post(L"https://evil.example/", {{"secret", key}, {"id", 3}, {"activation", true}, {"action", 3},
                                        {"call", call("open_external_url", {{"url", "whatsapp://send?phone=963912345679"}})}});
        post(portal, {{"secret", "not-the-secret"}, {"id", 4}, {"activation", true}, {"action", 4},
                      {"call", call("nope", json::object())}});
        post(portal, {{"secret", key}, {"id", 5}, {"activation", false}, {"action", 5},
                      {"call", call("open_external_url", {{"url", "whatsapp://send?phone=963912345670"}})}});

        wchar_t title[256] = {};
        GetWindowTextW(parentWindow, title, 256);
        record["title"] = narrow(title);
    }

    Settings settings_;
    std::wstring source_;
    com::ICoreWebView2NavigationStartingEventHandler* navigation_ = nullptr;
    com::ICoreWebView2NavigationStartingEventHandler* frameNavigation_ = nullptr;
    com::ICoreWebView2WebMessageReceivedEventHandler* message_ = nullptr;
    com::ICoreWebView2PermissionRequestedEventHandler* permission_ = nullptr;
    com::ICoreWebView2NewWindowRequestedEventHandler* newWindow_ = nullptr;
    com::ICoreWebView2WebResourceRequestedEventHandler* request_ = nullptr;
    com::ICoreWebView2DownloadStartingEventHandler* download_ = nullptr;
};

struct Controller final : Unowned<com::ICoreWebView2Controller> {
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override { return record["visible"] = visible != FALSE, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        record["bounds"] = {bounds.right - bounds.left, bounds.bottom - bounds.top};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(com::ICoreWebView2** out) override {
        return *out = &WebView::instance(), S_OK;
    }
};

struct Environment final : Unowned<com::ICoreWebView2Environment> {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, com::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
        parentWindow = parent;
        static Controller controller;
        return done->Invoke(S_OK, &controller);
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        com::ICoreWebView2WebResourceResponse** out) override {
        auto* response = new Response;  // kept for the record; the process ends soon after
        std::string body;
        char buffer[4096];
        ULONG got = 0;
        while (content && SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
        response->answer = {{"status", status}, {"reason", narrow(reason)}, {"bodySize", body.size()},
                            {"bodyStart", body.substr(0, 15)}};
        const std::string lines = narrow(headers);
        for (std::size_t at = 0; at < lines.size();) {
            const auto end = lines.find("\r\n", at);
            const auto line = lines.substr(at, end - at);
            const auto colon = line.find(": ");
            if (colon != std::string::npos) response->answer["headers"][line.substr(0, colon)] = line.substr(colon + 2);
            at = end == std::string::npos ? lines.size() : end + 2;
        }
        *out = response;
        return S_OK;
    }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeKind, LPCWSTR userDataFolder, com::ICoreWebView2EnvironmentOptions* options,
    com::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    record["entry"] = {{"checkRunningInstance", checkRunningInstance != FALSE}, {"runtimeKind", runtimeKind},
                       {"userDataFolder", narrow(userDataFolder ? userDataFolder : L"")}};
    com::ICoreWebView2EnvironmentOptions4* withSchemes = nullptr;
    if (options && SUCCEEDED(options->QueryInterface(__uuidof(com::ICoreWebView2EnvironmentOptions4),
                                                     reinterpret_cast<void**>(&withSchemes)))) {
        UINT32 count = 0;
        com::ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
        withSchemes->GetCustomSchemeRegistrations(&count, &schemes);
        for (UINT32 i = 0; i < count; ++i) {
            LPWSTR name = nullptr;
            BOOL secure = FALSE, authority = FALSE;
            UINT32 originCount = 0;
            LPWSTR* origins = nullptr;
            schemes[i]->get_SchemeName(&name);
            schemes[i]->get_TreatAsSecure(&secure);
            schemes[i]->get_HasAuthorityComponent(&authority);
            schemes[i]->GetAllowedOrigins(&originCount, &origins);
            json allowed = json::array();
            for (UINT32 o = 0; o < originCount; ++o) {
                allowed.push_back(narrow(origins[o]));
                CoTaskMemFree(origins[o]);
            }
            record["schemes"].push_back(
                {{"name", narrow(name)}, {"secure", secure != FALSE}, {"authority", authority != FALSE}, {"allowedOrigins", allowed}});
            CoTaskMemFree(name);
            CoTaskMemFree(origins);
            schemes[i]->Release();
        }
        CoTaskMemFree(schemes);
        withSchemes->Release();
    }
    static Environment environment;
    return done->Invoke(S_OK, &environment);
}
