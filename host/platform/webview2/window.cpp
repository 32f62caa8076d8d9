#include "platform/webview2/webview2_shell.h"

#include <knownfolders.h>

#include "platform/webview2/runtime.h"

namespace kelvora::platform::webview2 {
namespace {

constexpr const wchar_t* windowClass = L"KelvoraMainWindow";
constexpr int defaultIconResource = 32512;  // the executable's icon group
constexpr UINT standardDpi = 96;

// Per-monitor DPI awareness (version 2 where Windows has it): the window keeps 800 x 600
// logical pixels on every screen and the page is drawn sharp. Looked up at run time, so
// the program still starts (and can say what is missing) on a Windows without these calls.
void becomeDpiAware() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (setContext && setContext(perMonitorV2)) return;
    SetProcessDPIAware();
}

UINT dpiOf(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi && window ? getDpi(window) : 0;
    return dpi ? dpi : standardDpi;
}

// The outer size that gives the configured inner size in logical pixels at dpi.
SIZE outerSize(const WindowConfig& window, DWORD style, UINT dpi) {
    RECT rect{0, 0, MulDiv(window.width, static_cast<int>(dpi), standardDpi),
              MulDiv(window.height, static_cast<int>(dpi), standardDpi)};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<Adjust>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!adjust || !adjust(&rect, style, FALSE, 0, dpi)) AdjustWindowRectEx(&rect, style, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

class WebView2Shell final : public Shell {
public:
    explicit WebView2Shell(ShellConfig config) : config_(std::move(config)) {}

    Result<int> run() override {
        const auto installed = findInstalledRuntime();
        if (!installed) return Error{"no WebView2 runtime is installed"};
        auto runtime = loadRuntime(*installed);
        if (!runtime) return runtime.error();
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Error{"cannot start COM"};
        becomeDpiAware();
        if (auto created = createWindow(); !created) return created.error();

        // A fixed folder per program under the user's local data, so the page's storage for
        // its origin survives restarts.
        const auto localData = knownFolder(FOLDERID_LocalAppData);
        if (!localData) return Error{"the local application data folder is unknown"};
        const std::wstring dataFolder = *localData + L"\\" + widen(config_.dataFolder);
        CreateDirectoryW(dataFolder.c_str(), nullptr);

        const auto options = environmentOptions(config_);
        auto created = EnvironmentCreated::make([this](HRESULT status, com::ICoreWebView2Environment* environment) {
            if (FAILED(status) || !environment) return fail("the WebView2 environment was not created", status);
            environment_ = environment;
            auto done = ControllerCreated::make([this](HRESULT result, com::ICoreWebView2Controller* controller) {
                if (FAILED(result) || !controller) return fail("the web view was not created", result);
                return showPortal(controller);
            });
            return environment_->CreateCoreWebView2Controller(window_, done.Get());
        });
        const HRESULT started = runtime->createEnvironment(TRUE, 0, dataFolder.c_str(), options.Get(), created.Get());
        if (FAILED(started)) fail("the WebView2 runtime did not start", started);

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        view_.Reset();
        controller_.Reset();
        environment_.Reset();
        if (failure_) return *failure_;
        return static_cast<int>(message.wParam);
    }

private:
    Result<void> createWindow() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProcedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(defaultIconResource), IMAGE_ICON, 0, 0,
                                                   LR_DEFAULTSIZE | LR_SHARED));
        type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(defaultIconResource), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                     LR_SHARED));
        type.lpszClassName = windowClass;
        RegisterClassExW(&type);

        // Resizable, maximisable, minimisable; placed by the window system, not centred.
        const DWORD style = config_.window.resizable ? WS_OVERLAPPEDWINDOW : WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
        const SIZE size = outerSize(config_.window, style, dpiOf(nullptr));
        window_ = CreateWindowExW(0, windowClass, widen(config_.window.title).c_str(), style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, this);
        if (!window_) return Error{"cannot create the main window: error " + std::to_string(GetLastError())};
        // Placed on a screen of another scale than the system's: the logical size again there.
        const SIZE there = outerSize(config_.window, style, dpiOf(window_));
        if (there.cx != size.cx || there.cy != size.cy)
            SetWindowPos(window_, nullptr, 0, 0, there.cx, there.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        return {};
    }

    HRESULT fail(std::string what, HRESULT status) {
        char code[16];
        wsprintfA(code, "0x%08lx", static_cast<unsigned long>(status));
        if (!failure_) failure_ = Error{what + " (" + code + ")"};
        if (window_) DestroyWindow(window_);
        else PostQuitMessage(1);
        return S_OK;
    }

    HRESULT showPortal(com::ICoreWebView2Controller* controller) {
        controller_ = controller;
        if (FAILED(controller_->get_CoreWebView2(&view_))) return fail("the web view has no page", E_FAIL);
        ComPtr<com::ICoreWebView2Settings> settings;
        if (SUCCEEDED(view_->get_Settings(&settings))) {
            settings->put_IsScriptEnabled(TRUE);
            settings->put_IsWebMessageEnabled(TRUE);  // the bridge
            settings->put_IsStatusBarEnabled(FALSE);
            settings->put_AreDevToolsEnabled(FALSE);
            // A form application: no navigation, reload, save, print or inspect items.
            settings->put_AreDefaultContextMenusEnabled(FALSE);
            settings->put_AreHostObjectsAllowed(FALSE);
            settings->put_IsZoomControlEnabled(config_.window.zoomHotkeys ? TRUE : FALSE);
        }
        serveScheme(view_.Get(), environment_.Get(), config_);
        watchNavigations();
        refusePermissions();
        watchDownloads(view_.Get(), window_, config_);
        resizeView();
        controller_->put_IsVisible(TRUE);
        // The first page loads once the bridge script is in place for it.
        installBridge(view_.Get(), window_, config_, [this] {
            if (view_) view_->Navigate(widen(config_.origin() + "/" + config_.window.content).c_str());
        });
        return S_OK;
    }

    void watchNavigations() {
        // The main window never leaves the private scheme's origin: anything else is cancelled,
        // the public web site handed to the system browser on the user's own click.
        auto navigation = NavigationStarting::make(
            [this](com::ICoreWebView2*, com::ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                TaskString uri;
                args->get_Uri(uri.put());
                BOOL byUser = FALSE;
                args->get_IsUserInitiated(&byUser);
                if (!followed(narrow(uri.view()), byUser)) args->put_Cancel(TRUE);
                return S_OK;
            });
        com::EventRegistrationToken token{};
        view_->add_NavigationStarting(navigation.Get(), &token);
        // A frame keeps its first empty document; the portal has no frames of its own.
        auto frames = NavigationStarting::make(
            [this](com::ICoreWebView2*, com::ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                TaskString uri;
                args->get_Uri(uri.put());
                if (config_.judgeNavigation(narrow(uri.view())) != NavigationVerdict::follow) args->put_Cancel(TRUE);
                return S_OK;
            });
        view_->add_FrameNavigationStarting(frames.Get(), &token);
        // Never a second window, whatever the page asks.
        auto newWindow = NewWindowRequested::make(
            [this](com::ICoreWebView2*, com::ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                args->put_Handled(TRUE);
                TaskString uri;
                args->get_Uri(uri.put());
                BOOL byUser = FALSE;
                args->get_IsUserInitiated(&byUser);
                if (config_.judgeNavigation(narrow(uri.view())) == NavigationVerdict::openInBrowser)
                    handToBrowser(narrow(uri.view()), byUser);
                return S_OK;
            });
        view_->add_NewWindowRequested(newWindow.Get(), &token);
    }

    // The portal needs no permission of any kind (camera, location, notifications...): every
    // request is refused without asking the user.
    void refusePermissions() {
        auto refuse = PermissionRequested::make(
            [](com::ICoreWebView2*, com::ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                return args->put_State(com::permissionStateDeny);
            });
        com::EventRegistrationToken token{};
        view_->add_PermissionRequested(refuse.Get(), &token);
    }

    // Carries out the navigation rule's verdict for a main-frame navigation; true to follow it.
    // Downloads do not come this way: the engine raises DownloadStarting for them.
    bool followed(const std::string& uri, BOOL byUser) {
        const auto verdict = config_.judgeNavigation(uri);
        if (verdict == NavigationVerdict::follow) return true;
        if (verdict == NavigationVerdict::openInBrowser) handToBrowser(uri, byUser);
        return false;
    }

    // Only the user's own click starts the system browser, never a script on its own, under
    // the opener's rules (one link per user action). The page's bridge numbers the user's
    // actions in the page; the engine's user-initiated navigations are numbered apart, with
    // the top bit set, so that the two can never be taken for one action.
    void handToBrowser(std::string uri, BOOL byUser) {
        if (!byUser || !config_.openInBrowser) return;
        constexpr std::uint64_t navigationActions = std::uint64_t{1} << 63;
        config_.openInBrowser(std::move(uri), {true, navigationActions | ++browserActions_});
    }

    void resizeView() {
        if (!controller_) return;
        RECT bounds;
        GetClientRect(window_, &bounds);
        controller_->put_Bounds(bounds);
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* shell = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!shell) return DefWindowProcW(window, message, wParam, lParam);
        switch (message) {
        case WM_SIZE: shell->resizeView(); return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case settleMessage: settleOnWindowThread(shell->view_.Get(), lParam); return 0;
        case WM_DESTROY:
            // The page's processes end with the controller.
            if (shell->controller_) shell->controller_->Close();
            shell->view_.Reset();
            shell->window_ = nullptr;
            PostQuitMessage(shell->failure_ ? 1 : 0);
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    const ShellConfig config_;
    HWND window_ = nullptr;
    ComPtr<com::ICoreWebView2Environment> environment_;
    ComPtr<com::ICoreWebView2Controller> controller_;
    ComPtr<com::ICoreWebView2> view_;
    std::optional<Error> failure_;
    std::uint64_t browserActions_ = 0;  // user-initiated navigations to the public site so far
};

}  // namespace
}  // namespace kelvora::platform::webview2

namespace kelvora::platform {

std::unique_ptr<Shell> createShell(ShellConfig config) {
    return std::make_unique<webview2::WebView2Shell>(std::move(config));
}

}  // namespace kelvora::platform
