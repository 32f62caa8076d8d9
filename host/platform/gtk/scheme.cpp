#include <cstring>

#include "base/buffer_pool.h"
#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

struct SchemeData {
    const SchemeHandler* handler;
    std::string host;
    std::size_t longestPath;
};

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* why) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, why));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serveRequest(WebKitURISchemeRequest* request, gpointer userData) {
    const auto* data = static_cast<const SchemeData*>(userData);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SchemeResponse answer;
    switch (checkSchemeRequest(method ? method : "GET", path ? std::strlen(path) : 0, data->longestPath)) {
    case SchemeRequestCheck::tooLong: return refuse(request, G_IO_ERROR_INVALID_ARGUMENT, "path too long");
    case SchemeRequestCheck::methodNotAllowed: answer = methodNotAllowed(); break;
    case SchemeRequestCheck::serve:
        // Only the one origin the page's storage lives in is served. Relaxed, so that
        // a malformed escape in the path is answered like any unknown path.
        const GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request),
                                      GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr));
        if (!uri || g_strcmp0(g_uri_get_host(uri.get()), data->host.c_str()) != 0)
            return refuse(request, G_IO_ERROR_NOT_FOUND, "unknown host");
        answer = (*data->handler)(path ? path : "");
        break;
    }
    // Hand the decoded body over as it is: a second copy of a large bundle costs as
    // much as decoding it. Once WebKit lets go, the buffer goes back for the next answer.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    const auto* start = body->data();
    const auto size = body->size();
    const GBytesPtr bytes(g_bytes_new_with_free_func(
        start, size, [](gpointer data) { answerBuffers().giveBack(std::move(*takeBack<std::string>(data))); },
        handOver(std::move(body))));
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, answer.reason.c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
    SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_replace(headers.get(), name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void registerScheme(WebKitWebContext* context, const ShellConfig& config) {
    auto data = std::make_unique<SchemeData>(SchemeData{&config.serveScheme, config.schemeHost, config.longestSchemePath});
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), serveRequest, handOver(std::move(data)),
                                           destroyHandedOver<SchemeData>);
    auto* security = webkit_web_context_get_security_manager(context);
    // Secure so the page counts as a secure context; CORS-enabled because module
    // scripts and some top-level loads are refused on the scheme otherwise.
    // Never "local": that breaks same-scheme module scripts.
    webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
}

}  // namespace kelvora::platform::gtk
