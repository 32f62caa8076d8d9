#pragma once
// Compressed answers for clients that accept them (Accept-Encoding): Brotli where the build has
// it, gzip everywhere. Only answers of a few kilobytes and more: below that the bytes saved do
// not pay for the work.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kelvora::compression {

enum class Encoding { Identity, Gzip, Brotli };

constexpr size_t kCompressFrom = 4 * 1024;  // bytes of body

// The coding to answer in, from the request's Accept-Encoding: Brotli before gzip, neither when
// the client names it with q=0 (or not at all).
Encoding preferred(std::string_view acceptEncoding);

// Every coding the client accepts (weight above 0, `*` for the ones it does not name) that this
// build can make; identity is left out.
std::set<Encoding> acceptable(std::string_view acceptEncoding);

// Whether a body of this Content-Type gains from compression (text, not already packed formats).
bool compressible(std::string_view contentType);

// The body in `encoding`, fast settings: the answer is made anew for every request. Nothing when
// the coding is not available or failed.
std::optional<std::string> compress(Encoding encoding, std::string_view body);

// The same at the coding's best and slowest: for files compressed once and kept.
std::optional<std::string> compressBest(Encoding encoding, std::string_view body);

std::string_view name(Encoding encoding);  // as in Content-Encoding

}  // namespace kelvora::compression
