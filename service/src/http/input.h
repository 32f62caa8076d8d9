#pragma once
// Reading what clients send: JSON bodies, query parameters, and the limits on their texts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"

#include "domain/types.h"

namespace kelvora {

constexpr size_t kNameMax = 120;
constexpr size_t kPasswordMax = 1024;
constexpr size_t kNoteMax = 2000;

// How deep a request body's arrays and objects may nest (the outermost counts as one).
constexpr int kJsonMaxDepth = 32;
// Whether `json` nests no deeper than `maxDepth`, counting brackets outside strings; the text
// need not be valid JSON (the parser judges that afterwards).
bool jsonDepthWithin(std::string_view json, int maxDepth);

// A whole-number query parameter, clamped to [min, max]; `fallback` when absent or not a number.
int queryInt(const Request& req, const char* name, int fallback, int min, int max);

// Reads members of a JSON object; any wrong member marks the whole body as invalid.
class BodyReader {
public:
    explicit BodyReader(const Json& body) : body_(body) {}
    bool has(const char* key) const { return body_.contains(key) && !body_.at(key).is_null(); }
    // A one-line text that may be stored (rules::isCleanText), at most `maxLength` characters.
    std::string text(const char* key, size_t maxLength, bool required = true);
    // The same, with line breaks: notes, a biography, a message.
    std::string lines(const char* key, size_t maxLength, bool required = true);
    // A password or a token as sent, at most `maxBytes`: checked, never stored as text.
    std::string secret(const char* key, size_t maxBytes);
    std::optional<std::string> optionalText(const char* key, size_t maxLength);
    double number(const char* key, double min, double max, bool required = true, double fallback = 0);
    std::optional<int64_t> id(const char* key);
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

private:
    enum class Kind { Line, Lines, Secret };
    std::string read(const char* key, size_t maxLength, bool required, Kind kind);

    const Json& body_;
    bool failed_ = false;
};

// The optional `clientChangeId` of a change that replaces a record's value, as the desk of
// `caller` sent it (domain/replay.h): none when absent; a member that is not 1 to 100 printable
// ASCII characters marks the body as invalid.
std::optional<ChangeMark> readChangeMark(BodyReader& r, const Caller& caller);

}  // namespace kelvora
