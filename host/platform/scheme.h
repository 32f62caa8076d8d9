#pragma once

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

}  // namespace kelvora::platform
