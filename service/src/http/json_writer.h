#pragma once
// JSON text written straight into one string, member by member, for the answers that list many
// records: no document tree to build, copy and walk again. The text is the compact form the
// service has always sent: no spaces, strings as UTF-8 with only quotes, backslashes and control
// characters escaped, malformed UTF-8 replaced by U+FFFD.
//
// Members are written in the order the caller gives: objects read with their keys in byte order
// (as a std::map-backed document wrote them), so callers list them that way.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/types.h"

namespace kelvora {

// A complete JSON value as text.
struct JsonText {
    std::string text;
};

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool b);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonWriter& value(T n) {
        return integer(int64_t(n));
    }
    JsonWriter& value(double number);
    JsonWriter& value(std::nullptr_t);
    JsonWriter& value(const Json& json);  // a value kept as a document (members sent as they came)
    JsonWriter& value(const JsonText& text);  // a value written before
    template <class T>
    JsonWriter& value(const std::optional<T>& v) {
        return v ? value(*v) : value(nullptr);
    }

    template <class T>
    JsonWriter& member(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    void reserve(size_t bytes) { out_.reserve(bytes); }  // spares the copies of a growing answer
    JsonText take() { return {std::move(out_)}; }

private:
    JsonWriter& integer(int64_t n);
    void separate() {
        if (needComma_) out_ += ',';
    }
    void string(std::string_view text);

    std::string out_;
    bool needComma_ = false;  // a value already stands in the open array or object
};

}  // namespace kelvora
