#include "http/static_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"

namespace kelvora {
namespace fs = std::filesystem;

std::optional<fs::path> resolveUiFile(const fs::path& root, std::string_view requestPath) {
    std::error_code ec;
    const fs::path index = root / "index.html";
    if (requestPath.empty() || requestPath.front() != '/' || requestPath.find('\0') != std::string_view::npos ||
        requestPath.find('\\') != std::string_view::npos)
        return std::nullopt;
    const fs::path relative = platform::pathFromUtf8(requestPath.substr(1)).lexically_normal();
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    const fs::path candidate = fs::weakly_canonical(root / relative, ec);
    if (ec) return std::nullopt;
    // Symbolic links inside the folder must not lead out of it either.
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    (void)unused;
    if (rootEnd != root.end()) return std::nullopt;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    if (fs::is_regular_file(index, ec)) return index;
    return std::nullopt;
}

std::string contentTypeFor(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".json" || ext == ".webmanifest") return "application/json";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".woff") return "font/woff";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool serveUiFile(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
    const auto file = resolveUiFile(root, req.path);
    if (!file) return false;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return false;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool hashedAsset = file->parent_path().filename() == "assets";
    res.set_header("Cache-Control", hashedAsset ? "public, max-age=31536000, immutable" : "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(body), contentTypeFor(*file).c_str());
    return true;
}

}  // namespace kelvora
