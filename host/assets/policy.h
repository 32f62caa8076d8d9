#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvora::assets {

// An empty fonts origin is left out: the fonts are then files of the embedded table.
struct PolicyOrigins {
    std::string_view fontsStylesheetOrigin;
    std::string_view fontsFileOrigin;
    std::string_view apiOrigin;
};

// The host's content security policy before script hashes are known; its
// script-src is last so that serving can complete it by appending.
std::string hostPolicy(const PolicyOrigins& origins);

// The header value for one HTML document: script-src gains the table's
// script hashes, then the document's own.
std::string completePolicy(std::string_view hostPolicy, std::span<const std::string_view> scriptHashes,
                           std::span<const std::string_view> documentHashes);

}  // namespace kelvora::assets
