#include "platform/webview2/webview2_shell.h"

#include <shlwapi.h>

namespace kelvora::platform::webview2 {
namespace {

// No answer goes without a policy: the table's documents carry the host policy, every other
// answer (a script, an image, a refusal) one that allows nothing; a policy binds documents only,
// so it takes nothing from a file the page loads.
constexpr const char* nothingAllowed = "default-src 'none'";

SchemeResponse refusal(int status, std::string reason) {
    SchemeResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.contentType = "text/plain; charset=utf-8";
    response.headers = {{"Content-Type", response.contentType}};
    return response;
}

bool hasHeader(const SchemeResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return true;
    return false;
}

std::wstring headerLines(const SchemeResponse& response) {
    std::string lines;
    for (const auto& [name, value] : response.headers) lines += name + ": " + value + "\r\n";
    return widen(lines);
}

}  // namespace

SchemeResponse answerSchemeRequest(const ShellConfig& config, std::string_view uri, std::string_view method) {
    const std::string origin = config.origin();
    // Only the one origin the page's storage lives in is served; its path runs to the query or fragment.
    const bool onOrigin = uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                                      uri[origin.size()] == '?' || uri[origin.size()] == '#');
    SchemeResponse answer;
    if (!onOrigin) {
        answer = refusal(404, "Not Found");
    } else {
        auto path = uri.substr(origin.size());
        path = path.substr(0, path.find_first_of("?#"));
        switch (checkSchemeRequest(method, path.size(), config.longestSchemePath)) {
        case SchemeRequestCheck::tooLong: answer = refusal(414, "URI Too Long"); break;
        case SchemeRequestCheck::methodNotAllowed: answer = methodNotAllowed(); break;
        case SchemeRequestCheck::serve: answer = config.serveScheme(path); break;
        }
    }
    if (!hasHeader(answer, "Content-Security-Policy")) answer.headers.emplace_back("Content-Security-Policy", nothingAllowed);
    return answer;
}

void serveScheme(com::ICoreWebView2* view, com::ICoreWebView2Environment* environment, const ShellConfig& config) {
    // Every request for the private scheme comes here; nothing of it is read from disk.
    view->AddWebResourceRequestedFilter(widen(config.scheme + "://*").c_str(), com::webResourceContextAll);
    const ComPtr<com::ICoreWebView2Environment> maker(environment);
    auto handler = WebResourceRequested::make(
        [maker, &config](com::ICoreWebView2*, com::ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<com::ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(&request))) return S_OK;
            TaskString uri, method;
            request->get_Uri(uri.put());
            request->get_Method(method.put());
            const auto answer = answerSchemeRequest(config, narrow(uri.view()), narrow(method.view()));
            // The stream holds its own copy of the body.
            ComPtr<IStream> body;
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                          static_cast<UINT>(answer.body.size())));
            ComPtr<com::ICoreWebView2WebResourceResponse> response;
            if (FAILED(maker->CreateWebResourceResponse(body.Get(), answer.status, widen(answer.reason).c_str(),
                                                        headerLines(answer).c_str(), &response)))
                return S_OK;
            return args->put_Response(response.Get());
        });
    com::EventRegistrationToken token{};
    view->add_WebResourceRequested(handler.Get(), &token);
}

}  // namespace kelvora::platform::webview2
