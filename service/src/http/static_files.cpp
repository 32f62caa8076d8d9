#include "http/static_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "domain/crypto.h"
#include "http/compression.h"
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

struct UiFiles::Stored {
    fs::file_time_type modified;
    uintmax_t size = 0;
    std::string type;
    std::string cacheControl;
    struct Form {
        compression::Encoding encoding;
        std::string bytes;
        std::string etag;
    };
    std::vector<Form> forms;  // the file as it is first, then each compressed form that is smaller
};

std::shared_ptr<const UiFiles::Stored> UiFiles::load(const fs::path& file) {
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
    const auto size = fs::file_size(file, ec);
    if (ec) return nullptr;
    const auto current = [&]() -> std::shared_ptr<const Stored> {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = files_.find(file);
        if (it != files_.end() && it->second->modified == modified && it->second->size == size) return it->second;
        return nullptr;
    };
    if (auto stored = current()) return stored;
    // One load at a time: requests that arrive while a file is compressed wait for that one
    // result instead of compressing it each (memory and processor time for every request).
    std::lock_guard<std::mutex> loadingLock(loading_);
    if (auto stored = current()) return stored;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto stored = std::make_shared<Stored>();
    stored->modified = modified;
    stored->size = size;
    stored->type = contentTypeFor(file);
    // Hashed asset names never change their content; everything else is checked each time.
    stored->cacheControl = file.parent_path().filename() == "assets" ? "public, max-age=31536000, immutable" : "no-cache";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tag = crypto::digest(bytes).substr(0, 32);
    stored->forms.push_back({compression::Encoding::Identity, bytes, "\"" + tag + "\""});
    if (bytes.size() >= compression::kCompressFrom && compression::compressible(stored->type)) {
        for (const auto encoding : {compression::Encoding::Brotli, compression::Encoding::Gzip}) {
            auto packed = compression::compressBest(encoding, bytes);
            if (packed && packed->size() < bytes.size())
                stored->forms.push_back({encoding, std::move(*packed), "\"" + tag + "-" + std::string(compression::name(encoding)) + "\""});
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    files_[file] = stored;
    return stored;
}

bool UiFiles::serve(const Request& req, Response& res) {
    const auto file = resolveUiFile(root_, req.path);
    if (!file) return false;
    const auto stored = load(*file);
    if (!stored) return false;
    const Stored::Form* form = &stored->forms.front();
    if (stored->forms.size() > 1) {
        const auto accepted = compression::acceptable(req.header("Accept-Encoding"));
        for (const auto& candidate : stored->forms)
            if (candidate.encoding != compression::Encoding::Identity && accepted.count(candidate.encoding)) {
                form = &candidate;
                break;
            }
        res.set("Vary", "Accept-Encoding");
    }
    res.set("Cache-Control", stored->cacheControl);
    res.set("X-Content-Type-Options", "nosniff");
    res.set("ETag", form->etag);
    for (const std::string& condition : req.headerValues("If-None-Match")) {
        if (condition.find(form->etag) != std::string::npos || condition == "*") {
            res.status = 304;
            return true;
        }
    }
    res.set("Content-Type", stored->type);
    if (form->encoding != compression::Encoding::Identity)
        res.set("Content-Encoding", std::string(compression::name(form->encoding)));
    // The stored form outlives the answer: the service keeps every file it has loaded.
    res.storedBody = form->bytes;
    res.keepAlive = stored;
    return true;
}

}  // namespace kelvora
