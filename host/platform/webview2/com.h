#pragma once

// Small pieces for living with COM without the SDK: owned pointers, runtime-allocated
// strings, text conversion, and handler objects that call a C++ function.

#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/windows_text.h"
#include "platform/webview2/webview2.h"

namespace kelvora::platform::webview2 {

using Microsoft::WRL::ComPtr;

// A string the runtime handed over (LPWSTR out-parameters), freed with CoTaskMemFree.
class TaskString {
public:
    TaskString() = default;
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    ~TaskString() { CoTaskMemFree(text_); }
    LPWSTR* put() { return &text_; }
    std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

private:
    LPWSTR text_ = nullptr;
};

// A copy the runtime takes over (strings this side hands out through LPWSTR out-parameters).
LPWSTR taskCopy(std::wstring_view text);

// One COM object implementing Interface (a handler with a single Invoke) by calling a function.
template <typename Interface, typename... Args>
class Handler final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;
    static ComPtr<Interface> make(Function function) {
        ComPtr<Interface> handler;
        handler.Attach(new Handler(std::move(function)));
        return handler;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    explicit Handler(Function function) : function_(std::move(function)) {}
    std::atomic<ULONG> references_{1};
    Function function_;
};

using EnvironmentCreated = Handler<com::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                   com::ICoreWebView2Environment*>;
using ControllerCreated = Handler<com::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  com::ICoreWebView2Controller*>;
using ScriptAdded = Handler<com::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using NavigationStarting = Handler<com::ICoreWebView2NavigationStartingEventHandler, com::ICoreWebView2*,
                                   com::ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<com::ICoreWebView2NewWindowRequestedEventHandler, com::ICoreWebView2*,
                                   com::ICoreWebView2NewWindowRequestedEventArgs*>;
using WebResourceRequested = Handler<com::ICoreWebView2WebResourceRequestedEventHandler, com::ICoreWebView2*,
                                     com::ICoreWebView2WebResourceRequestedEventArgs*>;
using WebMessageReceived = Handler<com::ICoreWebView2WebMessageReceivedEventHandler, com::ICoreWebView2*,
                                   com::ICoreWebView2WebMessageReceivedEventArgs*>;
using PermissionRequested = Handler<com::ICoreWebView2PermissionRequestedEventHandler, com::ICoreWebView2*,
                                    com::ICoreWebView2PermissionRequestedEventArgs*>;
using DownloadStarting = Handler<com::ICoreWebView2DownloadStartingEventHandler, com::ICoreWebView2*,
                                 com::ICoreWebView2DownloadStartingEventArgs*>;

}  // namespace kelvora::platform::webview2
