#include "assets/serve.h"

#include <brotli/decode.h>

#include <algorithm>

#include "assets/policy.h"
#include "base/buffer_pool.h"

namespace kelvora::assets {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::string_view indexKey = "/index.html";

platform::SchemeResponse internalError(std::string text) {
    platform::SchemeResponse response;
    response.status = 500;
    response.reason = "Internal Server Error";
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::move(text);
    response.headers.emplace_back("Content-Type", response.contentType);
    return response;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string resolveAssetPath(std::string_view requestPath) {
    if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
    std::string path = percentDecode(requestPath);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return "/" + path;
}

std::string_view contentTypeFor(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},  // ES modules are refused under any other type
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [suffix, type] : kinds)
        if (endsWith(key, suffix)) return type;
    return "application/octet-stream";
}

Result<std::string> decompress(const EmbeddedFile& file) {
    std::string plain = answerBuffers().take(file.plainSize);
    std::size_t decodedSize = plain.size();
    const auto result = BrotliDecoderDecompress(file.data.size(), file.data.data(), &decodedSize,
                                                reinterpret_cast<std::uint8_t*>(plain.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != file.plainSize)
        return Error{"damaged embedded file: " + std::string(file.key)};
    return plain;
}

std::size_t longestRequestPath(const EmbeddedTable& table) {
    constexpr std::size_t margin = 256;
    std::size_t longest = 0;
    for (const auto& file : table.files) longest = std::max(longest, file.key.size());
    return longest + margin;
}

platform::SchemeResponse serveAsset(const EmbeddedTable& table, std::string_view hostPolicy, std::string_view requestPath) {
    const std::string key = resolveAssetPath(requestPath);
    const EmbeddedFile* file = table.find(key);
    // Client-side routes such as /dashboard are no files: the page routes itself.
    if (!file) file = table.find(indexKey);

    if (!file) return internalError("the embedded file table holds no index.html");
    auto body = decompress(*file);
    if (!body) return internalError(body.error().message);

    platform::SchemeResponse response;
    response.body = std::move(body).value();
    response.contentType = contentTypeFor(file->key);
    response.headers.emplace_back("Content-Type", response.contentType);
    if (endsWith(file->key, ".html"))
        response.headers.emplace_back(
            "Content-Security-Policy",
            completePolicy(hostPolicy, table.scriptHashes, table.hashesFor(file->key)));
    return response;
}

}  // namespace kelvora::assets
