#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora::platform {

// What the private scheme answers for one request; every backend hands it to
// its web view as it stands.
struct SchemeResponse {
    int status = 200;
    std::string reason = "OK";
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
    std::string body;
};

using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// What every backend does with a request of the private scheme before the
// handler sees it: only GET and HEAD are served, and a path longer than the
// longest the scheme takes is refused before any work.
enum class SchemeRequestCheck { serve, methodNotAllowed, tooLong };
SchemeRequestCheck checkSchemeRequest(std::string_view method, std::size_t pathLength, std::size_t longestPath);

// The answer to any other method: 405, naming the two the scheme takes.
SchemeResponse methodNotAllowed();

}  // namespace kelvora::platform
