#pragma once
// Browser mode: the built Portal client served from the service's own origin.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "http/request.h"

namespace kelvora {

// The file under `root` that answers `requestPath`; index.html for paths that name no file.
// Nothing outside `root` is ever answered.
std::optional<std::filesystem::path> resolveUiFile(const std::filesystem::path& root, std::string_view requestPath);
std::string contentTypeFor(const std::filesystem::path& file);

// The portal's files, each read and compressed once (Brotli at its best, gzip at its best) and
// kept: a request only picks the stored form its client accepts. Each form has its own strong
// entity tag. The compressing (seconds for the main bundle) is done by a thread of the folder's
// own, never by a request: it takes every file of the folder from the start, and a request for a
// file it has not done yet (or one changed on disk since) is answered at once with the file as it
// is, and the file is done next.
class UiFiles {
public:
    explicit UiFiles(std::filesystem::path root);
    ~UiFiles();  // after the file being compressed, if any
    UiFiles(const UiFiles&) = delete;
    UiFiles& operator=(const UiFiles&) = delete;
    // Fills `res` for a GET or HEAD of `req.path`; false when no file answers it.
    bool serve(const Request& req, Response& res);

    struct Stored;

private:
    // The stored file if it is the file on disk now, else the file as it is, stored uncompressed
    // and handed to the compressing thread.
    std::shared_ptr<const Stored> current(const std::filesystem::path& file);
    void compressAll();

    std::filesystem::path root_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::filesystem::path, std::shared_ptr<const Stored>> files_;
    std::deque<std::filesystem::path> toCompress_;  // asked for first, then the folder's order
    bool stopping_ = false;
    std::thread compressor_;
};

}  // namespace kelvora
