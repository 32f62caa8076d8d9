#include "http/compression.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <zlib.h>
#ifdef KELVORA_WITH_BROTLI
#include <brotli/encode.h>
#endif

namespace kelvora::compression {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The weight a client gives one coding: 1 unless a q parameter says otherwise.
double weightOf(std::string_view params) {
    while (!params.empty()) {
        const size_t semi = params.find(';');
        const std::string_view param = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=')
            return std::strtod(std::string(param.substr(2)).c_str(), nullptr);
    }
    return 1;
}

std::optional<std::string> gzip(std::string_view body, int level) {
    z_stream z{};
    // 31: a gzip wrapper (15 bits of window + 16).
    if (deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z, uLong(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

#ifdef KELVORA_WITH_BROTLI
std::optional<std::string> brotli(std::string_view body, int quality) {
    size_t size = BrotliEncoderMaxCompressedSize(body.size());
    if (size == 0) return std::nullopt;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const uint8_t*>(body.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}
#endif

}  // namespace

std::set<Encoding> acceptable(std::string_view acceptEncoding) {
    double brotliWeight = -1, gzipWeight = -1, anyWeight = -1;  // -1: not named
    while (!acceptEncoding.empty()) {
        const size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const size_t semi = item.find(';');
        const std::string_view coding = trim(item.substr(0, semi));
        const double weight = semi == std::string_view::npos ? 1 : weightOf(item.substr(semi + 1));
        if (equalsIgnoringCase(coding, "br")) brotliWeight = weight;
        else if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) gzipWeight = weight;
        else if (coding == "*") anyWeight = weight;
    }
    if (brotliWeight < 0) brotliWeight = anyWeight;
    if (gzipWeight < 0) gzipWeight = anyWeight;
    std::set<Encoding> codings;
#ifdef KELVORA_WITH_BROTLI
    if (brotliWeight > 0) codings.insert(Encoding::Brotli);
#endif
    if (gzipWeight > 0) codings.insert(Encoding::Gzip);
    return codings;
}

Encoding preferred(std::string_view acceptEncoding) {
    const auto codings = acceptable(acceptEncoding);
    if (codings.count(Encoding::Brotli)) return Encoding::Brotli;
    if (codings.count(Encoding::Gzip)) return Encoding::Gzip;
    return Encoding::Identity;
}

bool compressible(std::string_view contentType) {
    const std::string_view media = trim(contentType.substr(0, contentType.find(';')));
    if (media.size() > 5 && equalsIgnoringCase(media.substr(0, 5), "text/")) return true;
    for (const std::string_view type : {"application/json", "application/javascript", "image/svg+xml"})
        if (equalsIgnoringCase(media, type)) return true;
    return false;
}

// Made anew for every answer: gzip's fastest level is still about 20 times smaller on the
// Workspace's repetitive JSON, and Brotli's quality 1 takes a few milliseconds for the largest
// Workspace and is smaller than that.
std::optional<std::string> compress(Encoding encoding, std::string_view body) {
    switch (encoding) {
        case Encoding::Gzip: return gzip(body, Z_BEST_SPEED);
        case Encoding::Brotli:
#ifdef KELVORA_WITH_BROTLI
            return brotli(body, 1);
#else
            return std::nullopt;
#endif
        case Encoding::Identity: break;
    }
    return std::nullopt;
}

std::optional<std::string> compressBest(Encoding encoding, std::string_view body) {
    switch (encoding) {
        case Encoding::Gzip: return gzip(body, Z_BEST_COMPRESSION);
        case Encoding::Brotli:
#ifdef KELVORA_WITH_BROTLI
            return brotli(body, BROTLI_MAX_QUALITY);
#else
            return std::nullopt;
#endif
        case Encoding::Identity: break;
    }
    return std::nullopt;
}

std::string_view name(Encoding encoding) {
    switch (encoding) {
        case Encoding::Gzip: return "gzip";
        case Encoding::Brotli: return "br";
        case Encoding::Identity: break;
    }
    return "identity";
}

}  // namespace kelvora::compression
