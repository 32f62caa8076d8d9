#include <atomic>

#include "platform/webview2/webview2_shell.h"

namespace kelvora::platform::webview2 {

LPWSTR taskCopy(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    return copy;
}

namespace {

// The oldest runtime that takes custom scheme registrations; an older one refuses to start.
constexpr const wchar_t* oldestRuntime = L"110.0.1587.40";

// Reference counting shared by the objects this file hands to the runtime.
template <typename Self>
class Counted {
public:
    ULONG addRef() { return ++references_; }
    ULONG release() {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Self*>(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public com::ICoreWebView2CustomSchemeRegistration,
                                 private Counted<SchemeRegistration> {
public:
    SchemeRegistration(std::wstring scheme, std::wstring origin) : scheme_(std::move(scheme)), origin_(std::move(origin)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != __uuidof(IUnknown) && iid != __uuidof(com::ICoreWebView2CustomSchemeRegistration))
            return E_NOINTERFACE;
        *object = static_cast<com::ICoreWebView2CustomSchemeRegistration*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give(name, scheme_); }
    // Secure: the page is a secure context, as on https.
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_ACCESSDENIED; }
    // Only the portal's own pages may ask the scheme for anything.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
        if (!list) return E_OUTOFMEMORY;
        list[0] = taskCopy(origin_);
        *origins = list;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_ACCESSDENIED; }
    // kelvora://localhost/...: the host is part of the origin the page's storage lives in.
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_ACCESSDENIED; }

private:
    friend class Counted<SchemeRegistration>;
    static HRESULT give(LPWSTR* out, const std::wstring& text) {
        if (!out) return E_POINTER;
        *out = taskCopy(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT give(BOOL* out, BOOL value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    std::wstring scheme_;
    std::wstring origin_;
};

class EnvironmentOptions final : public com::ICoreWebView2EnvironmentOptions,
                                 public com::ICoreWebView2EnvironmentOptions4,
                                 private Counted<EnvironmentOptions> {
public:
    explicit EnvironmentOptions(ComPtr<com::ICoreWebView2CustomSchemeRegistration> scheme) : scheme_(std::move(scheme)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(com::ICoreWebView2EnvironmentOptions))
            *object = static_cast<com::ICoreWebView2EnvironmentOptions*>(this);
        else if (iid == __uuidof(com::ICoreWebView2EnvironmentOptions4))
            *object = static_cast<com::ICoreWebView2EnvironmentOptions4*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // No extra browser arguments, the system's language, no single sign-on: the defaults,
    // and fixed (the host reads no setting of its own at run time).
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return empty(value); }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return empty(value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        if (!value) return E_POINTER;
        *value = taskCopy(oldestRuntime);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_ACCESSDENIED; }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, com::ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        auto* list = static_cast<com::ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(com::ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        list[0] = scheme_.Get();
        list[0]->AddRef();  // the caller releases each entry
        *registrations = list;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, com::ICoreWebView2CustomSchemeRegistration**) override {
        return E_ACCESSDENIED;
    }

private:
    friend class Counted<EnvironmentOptions>;
    static HRESULT empty(LPWSTR* value) {
        if (!value) return E_POINTER;
        *value = taskCopy(L"");
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    ComPtr<com::ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

ComPtr<com::ICoreWebView2EnvironmentOptions> environmentOptions(const ShellConfig& config) {
    ComPtr<com::ICoreWebView2CustomSchemeRegistration> scheme;
    scheme.Attach(new SchemeRegistration(widen(config.scheme), widen(config.origin())));
    ComPtr<com::ICoreWebView2EnvironmentOptions> options;
    options.Attach(new EnvironmentOptions(std::move(scheme)));
    return options;
}

}  // namespace kelvora::platform::webview2
