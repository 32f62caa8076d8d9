#pragma once
// Browser mode: the built Portal client served from the service's own origin.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace kelvora {

// The file under `root` that answers `requestPath`; index.html for paths that name no file.
// Nothing outside `root` is ever answered.
std::optional<std::filesystem::path> resolveUiFile(const std::filesystem::path& root, std::string_view requestPath);
std::string contentTypeFor(const std::filesystem::path& file);
bool serveUiFile(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

}  // namespace kelvora
