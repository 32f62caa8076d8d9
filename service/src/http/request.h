#pragma once
// One request as the handlers read it: complete, its body read to the end and within the limit.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora {

struct Request {
    using Fields = std::vector<std::pair<std::string, std::string>>;

    std::string method;
    std::string path;           // decoded, without the query
    Fields headers;             // as sent, in order
    Fields query;               // decoded
    std::string body;
    std::string remoteAddress;  // numeric
    std::string pathParameter;  // what a route's ([^/]+) matched

    // The first header of that name (any case); empty when absent.
    std::string header(std::string_view name) const;
    // Every header of that name, in order.
    std::vector<std::string> headerValues(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;  // the first; empty when absent
};

// What goes back: status, headers and body, before the HTTP library frames it.
struct Response {
    int status = 200;
    Request::Fields headers;
    std::string body;
    // A body kept elsewhere for the service's whole run (a stored portal file) instead of `body`.
    std::string_view storedBody;
    std::shared_ptr<const void> keepAlive;  // holds what storedBody points into

    void set(std::string name, std::string value);  // replaces any header of that name
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    std::string_view content() const { return storedBody.data() ? storedBody : std::string_view(body); }
};

}  // namespace kelvora
