#include "store/rows.h"

#include "domain/crypto.h"

namespace kelvora::rows {

Json parseStoredJson(const std::string& text, Json fallback) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? fallback : j;
}

std::optional<std::string> keyOrNull(const std::string& key) {
    return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

std::string newWorkspaceStamp() { return crypto::randomId(""); }

}  // namespace kelvora::rows
