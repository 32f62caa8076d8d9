#include "http/framing.h"

#include <algorithm>

namespace kelvora::framing {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr size_t kMaxChunkLine = 1024;     // a chunk's size line with its extensions
constexpr size_t kMaxTrailerBytes = 8192;  // all trailer lines together

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? char(x + 32) : x) == (y >= 'A' && y <= 'Z' ? char(y + 32) : y);
           });
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decimal length; nullopt when it is not one. Values past `cap` are reported as cap + 1.
std::optional<size_t> parseLength(std::string_view text, size_t cap) {
    if (text.empty()) return std::nullopt;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value <= cap) value = value * 10 + size_t(c - '0');
    }
    return std::min(value, cap + 1);
}

// The size of one chunk from its size line (extensions after ';' are ignored); values past
// `cap` are reported as cap + 1.
std::optional<size_t> parseChunkSize(std::string_view line, size_t cap) {
    const std::string_view digits = line.substr(0, line.find(';'));
    if (digits.empty()) return std::nullopt;
    size_t value = 0;
    for (char c : digits) {
        const int v = hexValue(c);
        if (v < 0) return std::nullopt;
        if (value <= cap) value = value * 16 + size_t(v);
    }
    return std::min(value, cap + 1);
}

}  // namespace

std::string_view headerValue(std::string_view head, std::string_view name) {
    size_t pos = head.find(kCrlf);
    while (pos != std::string_view::npos) {
        const size_t start = pos + 2;
        pos = head.find(kCrlf, start);
        const std::string_view line = head.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), name))
            return trimSpaces(line.substr(colon + 1));
    }
    return {};
}

void RequestFramer::reset() { *this = RequestFramer(limits_); }

Framed RequestFramer::refuse(Refusal refusal) {
    Framed f;
    f.outcome = Outcome::Refused;
    f.refusal = refusal;
    return f;
}

std::optional<Refusal> RequestFramer::readHead(std::string_view head) {
    // Lines end in CR LF only, and hold no control character but tab: a reader that split
    // lines differently could see other headers than the ones judged here.
    for (size_t i = 0; i < head.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == '\r') {
            if (i + 1 >= head.size() || head[i + 1] != '\n') return Refusal::InvalidRequest;
            ++i;
        } else if (c == '\n' || (c < 0x20 && c != '\t') || c == 0x7f) {
            return Refusal::InvalidRequest;
        }
    }
    size_t pos = head.find(kCrlf);
    const std::string_view requestLine = head.substr(0, pos);
    if (requestLine.empty() || requestLine.front() == ' ') return Refusal::InvalidRequest;
    normalHead.assign(requestLine);
    normalHead += kCrlf;

    std::optional<size_t> length;
    int encodings = 0;
    bool tooLarge = false;
    while (pos != std::string_view::npos) {
        const size_t start = pos + 2;
        pos = head.find(kCrlf, start);
        const std::string_view line = head.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return Refusal::InvalidRequest;
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), isTokenChar)) return Refusal::InvalidRequest;
        const std::string_view value = trimSpaces(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            const auto parsed = parseLength(value, limits_.maxBodyBytes);
            if (!parsed || (length && *length != *parsed)) return Refusal::InvalidRequest;
            length = parsed;
            tooLarge = *parsed > limits_.maxBodyBytes;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            if (++encodings > 1 || !equalsIgnoringCase(value, "chunked")) return Refusal::InvalidRequest;
            chunked = true;
        } else if (equalsIgnoringCase(name, "Expect")) {
            wantsContinue = equalsIgnoringCase(value, "100-continue");
        } else if (equalsIgnoringCase(name, "Content-Encoding")) {
            // Bodies are read as sent: a compressed one could unpack far past the limit.
            if (!equalsIgnoringCase(value, "identity")) return Refusal::UnsupportedMediaType;
        } else {
            normalHead.append(line);
            normalHead += kCrlf;
        }
    }
    if (chunked && length) return Refusal::InvalidRequest;
    if (tooLarge) return Refusal::PayloadTooLarge;
    contentLength = length.value_or(0);
    return std::nullopt;
}

Framed RequestFramer::complete(size_t bodyEnd, std::string body) {
    Framed f;
    f.outcome = Outcome::Complete;
    f.consumed = bodyEnd;
    f.request.reserve(normalHead.size() + 32 + body.size());
    f.request = normalHead;
    f.request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    f.request += body;
    return f;
}

Framed RequestFramer::advanceChunks(std::string_view received) {
    const std::string_view raw = received.substr(headEnd);
    // Chunk lines and their extensions may not inflate the body much past its limit.
    const size_t rawLimit = 2 * limits_.maxBodyBytes + 16 * 1024;
    for (;;) {
        const size_t lineEnd = raw.find(kCrlf, chunkPos);
        if (lineEnd == std::string_view::npos) {
            const size_t pending = raw.size() - std::min(raw.size(), chunkPos);
            if (pending > (inTrailer ? kMaxTrailerBytes : kMaxChunkLine)) return refuse(Refusal::InvalidRequest);
            Framed f;
            f.wantsContinue = wantsContinue;
            return f;
        }
        const std::string_view line = raw.substr(chunkPos, lineEnd - chunkPos);
        if (inTrailer) {
            if (line.empty()) break;
            if (lineEnd + 2 > rawLimit || line.find(':') == std::string_view::npos) return refuse(Refusal::InvalidRequest);
            chunkPos = lineEnd + 2;
            continue;
        }
        if (line.size() > kMaxChunkLine) return refuse(Refusal::InvalidRequest);
        const auto size = parseChunkSize(line, limits_.maxBodyBytes);
        if (!size) return refuse(Refusal::InvalidRequest);
        if (decoded + *size > limits_.maxBodyBytes) return refuse(Refusal::PayloadTooLarge);
        if (*size == 0) {
            inTrailer = true;
            chunkPos = lineEnd + 2;
            continue;
        }
        const size_t dataEnd = lineEnd + 2 + *size;
        if (dataEnd + 2 > rawLimit) return refuse(Refusal::PayloadTooLarge);
        if (raw.size() < dataEnd + 2) {
            Framed f;
            f.wantsContinue = wantsContinue;
            return f;
        }
        if (raw.substr(dataEnd, 2) != kCrlf) return refuse(Refusal::InvalidRequest);
        decoded += *size;
        chunkPos = dataEnd + 2;
    }
    // The whole body is there: decode it in one pass over the chunks already checked.
    std::string body;
    body.reserve(decoded);
    size_t at = 0;
    for (;;) {
        const size_t lineEnd = raw.find(kCrlf, at);
        const size_t size = *parseChunkSize(raw.substr(at, lineEnd - at), limits_.maxBodyBytes);
        if (size == 0) break;
        body.append(raw.substr(lineEnd + 2, size));
        at = lineEnd + 2 + size + 2;
    }
    return complete(headEnd + chunkPos + 2, std::move(body));
}

Framed RequestFramer::advance(std::string_view received) {
    if (!received.empty()) started_ = true;
    if (headEnd == 0) {
        const size_t from = headScanned >= 3 ? headScanned - 3 : 0;
        const size_t end = received.find("\r\n\r\n", from);
        if (end == std::string_view::npos) {
            headScanned = received.size();
            if (received.size() > limits_.maxHeadBytes) return refuse(Refusal::HeadersTooLarge);
            return {};
        }
        if (end + 4 > limits_.maxHeadBytes) return refuse(Refusal::HeadersTooLarge);
        if (const auto refusal = readHead(received.substr(0, end))) return refuse(*refusal);
        headEnd = end + 4;
    }
    if (chunked) return advanceChunks(received);
    if (received.size() - headEnd < contentLength) {
        Framed f;
        f.wantsContinue = wantsContinue;
        return f;
    }
    return complete(headEnd + contentLength, std::string(received.substr(headEnd, contentLength)));
}

}  // namespace kelvora::framing
