#include "http/json_writer.h"

#include <array>
#include <charconv>

namespace kelvora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What a byte of a string asks of the writer: nothing, an escape, or a check of the UTF-8
// sequence it starts. A table: the check runs once per byte of every string written.
enum class ByteKind : unsigned char { Plain, Escaped, Lead };
constexpr auto kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int b = 0; b < 256; ++b)
        kinds[size_t(b)] = b < 0x20 || b == '"' || b == '\\' ? ByteKind::Escaped : b >= 0x80 ? ByteKind::Lead : ByteKind::Plain;
    return kinds;
}();

// The length of the well-formed UTF-8 sequence that starts at `at` (a byte of 0x80 or more),
// or, negated, how many bytes a malformed one takes: an impossible first byte alone; a first
// byte with too few fitting bytes after it takes those bytes, and the byte that did not fit
// starts afresh (one U+FFFD per maximal well-formed prefix, as the document trees wrote it).
int sequenceAt(std::string_view s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    int follow = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) follow = 1;
    else if (lead == 0xE0) follow = 2, low = 0xA0;
    else if (lead == 0xED) follow = 2, high = 0x9F;  // no surrogates
    else if (lead >= 0xE1 && lead <= 0xEF) follow = 2;
    else if (lead == 0xF0) follow = 3, low = 0x90;
    else if (lead == 0xF4) follow = 3, high = 0x8F;  // nothing above U+10FFFF
    else if (lead >= 0xF1 && lead <= 0xF3) follow = 3;
    else return -1;
    for (int k = 1; k <= follow; ++k) {
        if (at + size_t(k) >= s.size()) return -int(s.size() - at);
        const unsigned char b = byte(at + size_t(k));
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return -k;
    }
    return follow + 1;
}

}  // namespace

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    string(name);
    out_ += ':';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    string(text);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t n) {
    separate();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    out_.append(buffer, end);
    needComma_ = true;
    return *this;
}

// Fractions are rare here (fees, coordinates): the document form keeps their exact spelling.
JsonWriter& JsonWriter::value(double number) { return value(Json(number)); }

JsonWriter& JsonWriter::value(std::nullptr_t) {
    separate();
    out_ += "null";
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const Json& json) {
    separate();
    out_ += json.dump(-1, ' ', false, Json::error_handler_t::replace);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const JsonText& text) {
    separate();
    out_ += text.text;
    needComma_ = true;
    return *this;
}

void JsonWriter::string(std::string_view s) {
    out_ += '"';
    size_t plain = 0;  // where the bytes not yet copied begin
    size_t i = 0;
    const auto flush = [&] { out_.append(s.data() + plain, i - plain); };
    while (i < s.size()) {
        while (i < s.size() && kByteKinds[static_cast<unsigned char>(s[i])] == ByteKind::Plain) ++i;
        if (i == s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (kByteKinds[c] == ByteKind::Lead) {
            const int n = sequenceAt(s, i);
            if (n > 0) {
                i += size_t(n);
                continue;
            }
            flush();
            out_ += kReplacement;
            i += size_t(-n);
            plain = i;
            continue;
        }
        flush();
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out_.append(escaped, sizeof escaped);
            }
        }
        plain = ++i;
    }
    flush();
    out_ += '"';
}

}  // namespace kelvora
