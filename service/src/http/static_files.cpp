#include "http/static_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "domain/crypto.h"
#include "http/compression.h"
#include "platform/platform.h"

namespace kelvora {
namespace fs = std::filesystem;

namespace {

// Whether `path` (made canonical) lies inside `root`: symbolic links must not lead out of it.
bool inside(const fs::path& root, const fs::path& path) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

// Which version of a file is on disk: a file whose time and size are unchanged is the one read.
struct FileVersion {
    fs::file_time_type modified;
    uintmax_t size = 0;
    bool operator==(const FileVersion&) const = default;
};

namespace {

std::optional<FileVersion> versionOf(const fs::path& file) {
    std::error_code ec;
    FileVersion version{fs::last_write_time(file, ec), 0};
    if (!ec) version.size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    return version;
}

}  // namespace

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
    if (!inside(root, candidate)) return std::nullopt;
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
    FileVersion version;
    std::string type;
    std::string cacheControl;
    bool varies = false;    // its answer depends on Accept-Encoding
    bool complete = false;  // every form it will have is here
    struct Form {
        compression::Encoding encoding;
        std::string bytes;
        std::string etag;
    };
    std::vector<Form> forms;  // the file as it is first, then each compressed form that is smaller
};

namespace {

// The file as it is now on disk, and its compressed forms when `compress`; null when it cannot be read.
std::shared_ptr<const UiFiles::Stored> readFile(const fs::path& file, bool compress) {
    const auto version = versionOf(file);
    std::ifstream in(file, std::ios::binary);
    if (!version || !in) return nullptr;
    auto stored = std::make_shared<UiFiles::Stored>();
    stored->version = *version;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != version->size) return nullptr;  // changed while read: read again when next asked
    stored->type = contentTypeFor(file);
    // Hashed asset names never change their content; everything else is checked each time.
    stored->cacheControl = file.parent_path().filename() == "assets" ? "public, max-age=31536000, immutable" : "no-cache";
    const std::string tag = crypto::digest(bytes).substr(0, 32);
    const bool compressible = bytes.size() >= compression::kCompressFrom && compression::compressible(stored->type);
    stored->forms.reserve(3);  // the forms' bytes stay where they are while the others are added
    stored->forms.push_back({compression::Encoding::Identity, std::move(bytes), "\"" + tag + "\""});
    stored->varies = compressible;
    stored->complete = compress || !compressible;
    if (compress && compressible) {
        const std::string& plain = stored->forms.front().bytes;
        for (const auto encoding : {compression::Encoding::Brotli, compression::Encoding::Gzip}) {
            auto packed = compression::compressBest(encoding, plain);
            if (packed && packed->size() < plain.size())
                stored->forms.push_back({encoding, std::move(*packed), "\"" + tag + "-" + std::string(compression::name(encoding)) + "\""});
        }
        stored->varies = stored->forms.size() > 1;
    }
    return stored;
}

}  // namespace

UiFiles::UiFiles(fs::path root) : root_(std::move(root)), compressor_([this] { compressAll(); }) {}

UiFiles::~UiFiles() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    compressor_.join();
}

std::shared_ptr<const UiFiles::Stored> UiFiles::current(const fs::path& file) {
    const auto onDisk = versionOf(file);
    if (!onDisk) return nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = files_.find(file);
        if (it != files_.end() && it->second->version == *onDisk) return it->second;
    }
    auto stored = readFile(file, false);
    if (!stored) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& kept = files_[file];
    // Kept unless the compressing thread has stored this very version meanwhile.
    if (!kept || kept->version != stored->version) kept = stored;
    if (!kept->complete) {
        std::erase(toCompress_, file);
        toCompress_.push_front(file);
        wake_.notify_all();
    }
    return kept;
}

void UiFiles::compressAll() {
    std::error_code ec;
    std::vector<fs::path> folder;
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        // Only what is worth compressing: the rest is read when first asked for.
        const fs::path file = fs::canonical(it->path(), ec);
        if (!ec && fs::is_regular_file(file, ec) && inside(root_, file) && compression::compressible(contentTypeFor(file)) &&
            fs::file_size(file, ec) >= compression::kCompressFrom && !ec)
            folder.push_back(file);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    toCompress_.insert(toCompress_.end(), folder.begin(), folder.end());
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !toCompress_.empty(); });
        if (stopping_) return;
        const fs::path file = toCompress_.front();
        toCompress_.pop_front();
        const auto it = files_.find(file);
        const auto done = it != files_.end() && it->second->complete ? it->second : nullptr;
        lock.unlock();
        // Done already (asked for twice), unless the file has changed on disk since.
        auto stored = done && versionOf(file) == done->version ? nullptr : readFile(file, true);
        lock.lock();
        if (!stored) continue;
        files_[file] = std::move(stored);
        std::erase(toCompress_, file);  // asked for again meanwhile: done
    }
}

bool UiFiles::serve(const Request& req, Response& res) {
    const auto file = resolveUiFile(root_, req.path);
    if (!file) return false;
    const auto stored = current(*file);
    if (!stored) return false;
    const Stored::Form* form = &stored->forms.front();
    if (stored->varies) res.set("Vary", "Accept-Encoding");
    if (stored->forms.size() > 1) {
        const auto accepted = compression::acceptable(req.header("Accept-Encoding"));
        for (const auto& candidate : stored->forms)
            if (candidate.encoding != compression::Encoding::Identity && accepted.count(candidate.encoding)) {
                form = &candidate;
                break;
            }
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
