// A connection's received bytes, as any bytes, handed to the request framer in two pieces
// split where the input's first byte says: the framer must never crash, must hand on a
// request only in its one normal form, never with a body past the limit, and must judge the
// same bytes the same way however they arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/framing.h"

namespace {

using kelvora::framing::Framed;
using kelvora::framing::Outcome;
using kelvora::framing::RequestFramer;

constexpr kelvora::framing::Limits kLimits{1024, 4096};

Framed frameAll(std::string_view bytes, size_t split) {
    RequestFramer framer(kLimits);
    const Framed first = framer.advance(bytes.substr(0, split));
    if (first.outcome != Outcome::NeedMore) return first;
    return framer.advance(bytes);
}

void check(const Framed& f, std::string_view bytes) {
    if (f.outcome != Outcome::Complete) return;
    if (f.consumed == 0 || f.consumed > bytes.size()) std::abort();
    const size_t headEnd = f.request.find("\r\n\r\n");
    if (headEnd == std::string::npos) std::abort();
    const std::string_view head = std::string_view(f.request).substr(0, headEnd);
    const std::string_view body = std::string_view(f.request).substr(headEnd + 4);
    if (body.size() > kLimits.maxBodyBytes) std::abort();
    if (kelvora::framing::headerValue(head, "Content-Length") != std::to_string(body.size())) std::abort();
    if (!kelvora::framing::headerValue(head, "Transfer-Encoding").empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const Framed whole = frameAll(bytes, bytes.size());
    const Framed pieces = frameAll(bytes, split);
    check(whole, bytes);
    check(pieces, bytes);
    if (whole.outcome != pieces.outcome || whole.request != pieces.request || whole.consumed != pieces.consumed)
        std::abort();
    return 0;
}
