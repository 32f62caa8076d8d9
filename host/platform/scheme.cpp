#include "platform/scheme.h"

namespace kelvora::platform {

SchemeRequestCheck checkSchemeRequest(std::string_view method, std::size_t pathLength, std::size_t longestPath) {
    if (pathLength > longestPath) return SchemeRequestCheck::tooLong;
    if (method != "GET" && method != "HEAD") return SchemeRequestCheck::methodNotAllowed;
    return SchemeRequestCheck::serve;
}

SchemeResponse methodNotAllowed() {
    SchemeResponse response;
    response.status = 405;
    response.reason = "Method Not Allowed";
    response.contentType = "text/plain; charset=utf-8";
    response.headers = {{"Content-Type", response.contentType}, {"Allow", "GET, HEAD"}};
    return response;
}

}  // namespace kelvora::platform
