#pragma once

// The part of Microsoft Edge WebView2's COM interface that the backend uses, declared here
// because no SDK header exists for mingw-w64. A COM call goes through the object's table of
// methods by position, so each interface lists every method up to the last one the backend
// calls, in the published order; names and parameter types follow the published definitions.
//
// Where the order comes from: Microsoft's published interface definitions (webview2.idl, as
// compiled by MIDL into the SDK's WebView2.h, of which public copies are carried by open-source
// projects), checked against the reference pages of each interface
// (learn.microsoft.com/microsoft-edge/webview2/reference/win32/<interface name>), which list
// the members in the same order. The interface identifiers are those of the same definitions.
//
// Methods the backend never calls keep their place with a body of their own that answers
// E_NOTIMPL: the runtime's objects bring their own, and an object that implements one of these
// interfaces (the tests' stand-in engine) overrides only what it needs.

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

namespace kelvora::platform::webview2::com {

struct EventRegistrationToken {
    std::int64_t value;
};

enum WebResourceContext : int { webResourceContextAll = 0 };
enum PermissionState : int { permissionStateDefault = 0, permissionStateAllow = 1, permissionStateDeny = 2 };

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2Deferral;

#define KELVORA_UNUSED_SLOT(name) \
    virtual HRESULT STDMETHODCALLTYPE name(...) { return E_NOTIMPL; }

// Completion and event handlers: implemented by the backend, called by the runtime.
// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;
};
// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {6c4819f3-c9b7-4260-8127-c9f5bde7f68c}
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* controller) = 0;
};
// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler {b99369f3-9b11-47b5-bc1f-8d58bcfaed11}
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// ICoreWebView2HttpRequestHeaders {e86cac0e-5523-465c-b536-8fb9fc8c8c60}: never called.
struct ICoreWebView2HttpRequestHeaders : IUnknown {};

// ICoreWebView2NavigationStartingEventArgs {5b495469-e119-438a-9b18-7604f25f2e49}
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    KELVORA_UNUSED_SLOT(get_IsRedirected)
    KELVORA_UNUSED_SLOT(get_RequestHeaders)
    KELVORA_UNUSED_SLOT(get_Cancel)
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};
// ICoreWebView2NavigationStartingEventHandler {9adbe429-f36d-432b-9ddc-f8881fbd76e3}
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// ICoreWebView2PermissionRequestedEventArgs {973ae2ef-ff18-4894-8fb2-3c758f046810}
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    KELVORA_UNUSED_SLOT(get_Uri)
    KELVORA_UNUSED_SLOT(get_PermissionKind)
    KELVORA_UNUSED_SLOT(get_IsUserInitiated)
    KELVORA_UNUSED_SLOT(get_State)
    virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
};
// ICoreWebView2PermissionRequestedEventHandler {15e1c6a3-c72a-4df3-91d7-d097fbec6bfd}
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// ICoreWebView2NewWindowRequestedEventArgs {34acb11c-fc37-4418-9132-f9c21d1eafb9}
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    KELVORA_UNUSED_SLOT(put_NewWindow)
    KELVORA_UNUSED_SLOT(get_NewWindow)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    KELVORA_UNUSED_SLOT(get_Handled)
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
};
// ICoreWebView2NewWindowRequestedEventHandler {d4c185fe-c81c-4989-97af-2d3fa7ab5651}
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// ICoreWebView2WebResourceRequest {97055cd4-512c-4264-8b5f-e3f446cea6a5}
struct ICoreWebView2WebResourceRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    KELVORA_UNUSED_SLOT(put_Uri)
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
};
// ICoreWebView2WebResourceResponse {aafcc94f-fa27-48fd-97df-830ef75aaec9}: made by the
// environment, handed back to the runtime; never called.
struct ICoreWebView2WebResourceResponse : IUnknown {};
// ICoreWebView2WebResourceRequestedEventArgs {453e667f-12c7-49d4-be6d-ddbe7956f57a}
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    KELVORA_UNUSED_SLOT(get_Response)
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};
// ICoreWebView2WebResourceRequestedEventHandler {ab00b74c-15f1-4646-80e8-e76341d25d71}
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// ICoreWebView2WebMessageReceivedEventArgs {0f99a40c-e962-4207-9e92-e3d542eff849}
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
};
// ICoreWebView2WebMessageReceivedEventHandler {57213f19-00e6-49fa-8e07-898ea01ecbd2}
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// ICoreWebView2DownloadOperation {3d6b6cf2-afe1-44c7-a995-c65117714336}
struct ICoreWebView2DownloadOperation : IUnknown {
    KELVORA_UNUSED_SLOT(add_BytesReceivedChanged)
    KELVORA_UNUSED_SLOT(remove_BytesReceivedChanged)
    KELVORA_UNUSED_SLOT(add_EstimatedEndTimeChanged)
    KELVORA_UNUSED_SLOT(remove_EstimatedEndTimeChanged)
    KELVORA_UNUSED_SLOT(add_StateChanged)
    KELVORA_UNUSED_SLOT(remove_StateChanged)
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};
// ICoreWebView2DownloadStartingEventArgs {e99bbe21-43e9-4544-a732-282764eafa60}
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;
    KELVORA_UNUSED_SLOT(get_Cancel)
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR resultFilePath) = 0;
    KELVORA_UNUSED_SLOT(get_Handled)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
// ICoreWebView2DownloadStartingEventHandler {efedc989-c396-41ca-83f7-07f845a55724}
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// ICoreWebView2Settings {e562e4f0-d7fa-43ac-8d71-c05150499f00}
struct ICoreWebView2Settings : IUnknown {
    KELVORA_UNUSED_SLOT(get_IsScriptEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;
    KELVORA_UNUSED_SLOT(get_IsWebMessageEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;
    KELVORA_UNUSED_SLOT(get_AreDefaultScriptDialogsEnabled)
    KELVORA_UNUSED_SLOT(put_AreDefaultScriptDialogsEnabled)
    KELVORA_UNUSED_SLOT(get_IsStatusBarEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
    KELVORA_UNUSED_SLOT(get_AreDevToolsEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
    KELVORA_UNUSED_SLOT(get_AreDefaultContextMenusEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
    KELVORA_UNUSED_SLOT(get_AreHostObjectsAllowed)
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
    KELVORA_UNUSED_SLOT(get_IsZoomControlEnabled)
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};

// ICoreWebView2 {76eceacb-0462-4d94-ac83-423a6793775e}: 58 methods after IUnknown's three.
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    KELVORA_UNUSED_SLOT(NavigateToString)
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_NavigationStarting)
    KELVORA_UNUSED_SLOT(add_ContentLoading)
    KELVORA_UNUSED_SLOT(remove_ContentLoading)
    KELVORA_UNUSED_SLOT(add_SourceChanged)
    KELVORA_UNUSED_SLOT(remove_SourceChanged)
    KELVORA_UNUSED_SLOT(add_HistoryChanged)
    KELVORA_UNUSED_SLOT(remove_HistoryChanged)
    KELVORA_UNUSED_SLOT(add_NavigationCompleted)
    KELVORA_UNUSED_SLOT(remove_NavigationCompleted)
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_FrameNavigationStarting)
    KELVORA_UNUSED_SLOT(add_FrameNavigationCompleted)
    KELVORA_UNUSED_SLOT(remove_FrameNavigationCompleted)
    KELVORA_UNUSED_SLOT(add_ScriptDialogOpening)
    KELVORA_UNUSED_SLOT(remove_ScriptDialogOpening)
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_PermissionRequested)
    KELVORA_UNUSED_SLOT(add_ProcessFailed)
    KELVORA_UNUSED_SLOT(remove_ProcessFailed)
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    KELVORA_UNUSED_SLOT(RemoveScriptToExecuteOnDocumentCreated)
    KELVORA_UNUSED_SLOT(ExecuteScript)
    KELVORA_UNUSED_SLOT(CapturePreview)
    KELVORA_UNUSED_SLOT(Reload)
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
    KELVORA_UNUSED_SLOT(PostWebMessageAsString)
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_WebMessageReceived)
    KELVORA_UNUSED_SLOT(CallDevToolsProtocolMethod)
    KELVORA_UNUSED_SLOT(get_BrowserProcessId)
    KELVORA_UNUSED_SLOT(get_CanGoBack)
    KELVORA_UNUSED_SLOT(get_CanGoForward)
    KELVORA_UNUSED_SLOT(GoBack)
    KELVORA_UNUSED_SLOT(GoForward)
    KELVORA_UNUSED_SLOT(GetDevToolsProtocolEventReceiver)
    KELVORA_UNUSED_SLOT(Stop)
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_NewWindowRequested)
    KELVORA_UNUSED_SLOT(add_DocumentTitleChanged)
    KELVORA_UNUSED_SLOT(remove_DocumentTitleChanged)
    KELVORA_UNUSED_SLOT(get_DocumentTitle)
    KELVORA_UNUSED_SLOT(AddHostObjectToScript)
    KELVORA_UNUSED_SLOT(RemoveHostObjectFromScript)
    KELVORA_UNUSED_SLOT(OpenDevToolsWindow)
    KELVORA_UNUSED_SLOT(add_ContainsFullScreenElementChanged)
    KELVORA_UNUSED_SLOT(remove_ContainsFullScreenElementChanged)
    KELVORA_UNUSED_SLOT(get_ContainsFullScreenElement)
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               EventRegistrationToken* token) = 0;
    KELVORA_UNUSED_SLOT(remove_WebResourceRequested)
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;
    KELVORA_UNUSED_SLOT(RemoveWebResourceRequestedFilter)
    KELVORA_UNUSED_SLOT(add_WindowCloseRequested)
    KELVORA_UNUSED_SLOT(remove_WindowCloseRequested)
};

// ICoreWebView2_4 {20d02d59-6df2-42dc-bd06-f98a694b1302}: ICoreWebView2_2 (7 methods) and
// ICoreWebView2_3 (5) come first, then FrameCreated and DownloadStarting (table slot 75).
struct ICoreWebView2_4 : ICoreWebView2 {
    KELVORA_UNUSED_SLOT(add_WebResourceResponseReceived)  // ICoreWebView2_2
    KELVORA_UNUSED_SLOT(remove_WebResourceResponseReceived)
    KELVORA_UNUSED_SLOT(NavigateWithWebResourceRequest)
    KELVORA_UNUSED_SLOT(add_DOMContentLoaded)
    KELVORA_UNUSED_SLOT(remove_DOMContentLoaded)
    KELVORA_UNUSED_SLOT(get_CookieManager)
    KELVORA_UNUSED_SLOT(get_Environment)
    KELVORA_UNUSED_SLOT(TrySuspend)  // ICoreWebView2_3
    KELVORA_UNUSED_SLOT(Resume)
    KELVORA_UNUSED_SLOT(get_IsSuspended)
    KELVORA_UNUSED_SLOT(SetVirtualHostNameToFolderMapping)
    KELVORA_UNUSED_SLOT(ClearVirtualHostNameToFolderMapping)
    KELVORA_UNUSED_SLOT(add_FrameCreated)  // ICoreWebView2_4
    KELVORA_UNUSED_SLOT(remove_FrameCreated)
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
};

// ICoreWebView2Controller {4d00c0d1-9434-4eb6-8078-8697a560334f}
struct ICoreWebView2Controller : IUnknown {
    KELVORA_UNUSED_SLOT(get_IsVisible)
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
    KELVORA_UNUSED_SLOT(get_Bounds)
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    KELVORA_UNUSED_SLOT(get_ZoomFactor)
    KELVORA_UNUSED_SLOT(put_ZoomFactor)
    KELVORA_UNUSED_SLOT(add_ZoomFactorChanged)
    KELVORA_UNUSED_SLOT(remove_ZoomFactorChanged)
    KELVORA_UNUSED_SLOT(SetBoundsAndZoomFactor)
    KELVORA_UNUSED_SLOT(MoveFocus)
    KELVORA_UNUSED_SLOT(add_MoveFocusRequested)
    KELVORA_UNUSED_SLOT(remove_MoveFocusRequested)
    KELVORA_UNUSED_SLOT(add_GotFocus)
    KELVORA_UNUSED_SLOT(remove_GotFocus)
    KELVORA_UNUSED_SLOT(add_LostFocus)
    KELVORA_UNUSED_SLOT(remove_LostFocus)
    KELVORA_UNUSED_SLOT(add_AcceleratorKeyPressed)
    KELVORA_UNUSED_SLOT(remove_AcceleratorKeyPressed)
    KELVORA_UNUSED_SLOT(get_ParentWindow)
    KELVORA_UNUSED_SLOT(put_ParentWindow)
    KELVORA_UNUSED_SLOT(NotifyParentWindowPositionChanged)
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// ICoreWebView2Environment {b96d755e-0319-4e92-a296-23436f46a1fc}
struct ICoreWebView2Environment : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // headers: "Name: value" lines separated by CR LF.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;
};

// ICoreWebView2CustomSchemeRegistration {d60ac92c-37a6-4b26-a39e-95cfe59047bb}: implemented by
// the backend; strings and arrays it gives out are allocated with CoTaskMemAlloc.
struct ICoreWebView2CustomSchemeRegistration : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* schemeName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* treatAsSecure) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* allowedOriginsCount, LPWSTR** allowedOrigins) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 allowedOriginsCount, LPCWSTR* allowedOrigins) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* hasAuthorityComponent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL hasAuthorityComponent) = 0;
};

// ICoreWebView2EnvironmentOptions {2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}: implemented by the backend.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};
// ICoreWebView2EnvironmentOptions4 {ac52d13f-0d38-475a-9dca-876580d6793e}: the runtime asks the
// options object for it (QueryInterface) to learn the custom schemes.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemeRegistrations) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** schemeRegistrations) = 0;
};

#undef KELVORA_UNUSED_SLOT

// The runtime's client DLL's environment entry (EBWebView\<arch>\EmbeddedBrowserWebView.dll,
// export "CreateWebViewEnvironmentWithOptionsInternal"), as the SDK's own loader calls it:
// checkRunningInstance, runtime kind (0: the installed Evergreen runtime), user data folder,
// options, completion handler.
using CreateEnvironmentEntry = HRESULT(STDMETHODCALLTYPE*)(BOOL checkRunningInstance, int runtimeKind,
                                                           LPCWSTR userDataFolder,
                                                           ICoreWebView2EnvironmentOptions* options,
                                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);
inline constexpr const char* createEnvironmentExport = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace kelvora::platform::webview2::com

// The identifiers, for __uuidof and QueryInterface.
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a,
                0x67, 0x93, 0x77, 0x5e)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2_4, 0x20d02d59, 0x6df2, 0x42dc, 0xbd, 0x06, 0xf9, 0x8a,
                0x69, 0x4b, 0x13, 0x02)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78,
                0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96,
                0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0,
                0x51, 0x50, 0x49, 0x9f, 0x00)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x1f, 0x8d, 0x58, 0xbc, 0xfa, 0xed, 0x11)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d,
                0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c,
                0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2PermissionRequestedEventHandler, 0x15e1c6a3, 0xc72a,
                0x4df3, 0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1,
                0x4646, 0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6,
                0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2DownloadStartingEventHandler, 0xefedc989, 0xc396,
                0x41ca, 0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2CustomSchemeRegistration, 0xd60ac92c, 0x37a6, 0x4b26,
                0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c,
                0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5)
__CRT_UUID_DECL(kelvora::platform::webview2::com::ICoreWebView2EnvironmentOptions4, 0xac52d13f, 0x0d38, 0x475a, 0x9d,
                0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e)
