#pragma once
// Reading what clients send: JSON bodies, query parameters, and the limits on their texts.
#include <cstddef>
#include <optional>
#include <string>

#include <httplib.h>

#include "domain/types.h"

namespace kelvora {

constexpr size_t kNameMax = 120;
constexpr size_t kPasswordMax = 1024;
constexpr size_t kNoteMax = 2000;

// A whole-number query parameter, clamped to [min, max]; `fallback` when absent or not a number.
int queryInt(const httplib::Request& req, const char* name, int fallback, int min, int max);

// Reads members of a JSON object; any wrong member marks the whole body as invalid.
class BodyReader {
public:
    explicit BodyReader(const Json& body) : body_(body) {}
    bool has(const char* key) const { return body_.contains(key) && !body_.at(key).is_null(); }
    std::string text(const char* key, size_t maxLength, bool required = true);
    std::optional<std::string> optionalText(const char* key, size_t maxLength);
    double number(const char* key, double min, double max, bool required = true, double fallback = 0);
    std::optional<int64_t> id(const char* key);
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

private:
    const Json& body_;
    bool failed_ = false;
};

}  // namespace kelvora
