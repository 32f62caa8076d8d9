#pragma once
// Browser mode: the built Portal client served from the service's own origin.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace kelvora {

// The file under `root` that answers `requestPath`; index.html for paths that name no file.
// Nothing outside `root` is ever answered.
std::optional<std::filesystem::path> resolveUiFile(const std::filesystem::path& root, std::string_view requestPath);
std::string contentTypeFor(const std::filesystem::path& file);

// The portal's files, each read and compressed once (Brotli at its best, gzip at its best) and
// kept: a request only picks the stored form its client accepts. A file changed on disk is read
// anew. Each form has its own strong entity tag.
class UiFiles {
public:
    explicit UiFiles(std::filesystem::path root) : root_(std::move(root)) {}
    // Fills `res` for a GET or HEAD of `req.path`; false when no file answers it.
    bool serve(const Request& req, Response& res);

    struct Stored;

private:
    std::shared_ptr<const Stored> load(const std::filesystem::path& file);

    std::filesystem::path root_;
    std::mutex loading_;  // held while a file is read and compressed
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<const Stored>> files_;
};

}  // namespace kelvora
