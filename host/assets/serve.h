#pragma once

#include <string>
#include <string_view>

#include "assets/table.h"
#include "base/result.h"
#include "platform/scheme.h"

namespace kelvora::assets {

// Decodes %XX escapes; a malformed escape is kept as it stands.
std::string percentDecode(std::string_view text);

// Request path -> table key: drop one trailing "/", decode escapes, drop one
// leading "/", empty means index.html; the key is "/" + the rest.
std::string resolveAssetPath(std::string_view requestPath);

std::string_view contentTypeFor(std::string_view key);

// Decompresses one entry into a buffer of answerBuffers(); fails when the
// stored stream is damaged.
Result<std::string> decompress(const EmbeddedFile& file);

// The longest request path the private scheme takes: the table's longest key
// plus room for the client's routes and an escape or two. A longer path is
// refused before any work.
std::size_t longestRequestPath(const EmbeddedTable& table);

// What the private scheme answers for a request path: the resolved file, or
// index.html when there is no such file; HTML carries the completed policy.
platform::SchemeResponse serveAsset(const EmbeddedTable& table, std::string_view hostPolicy,
                         std::string_view requestPath);

}  // namespace kelvora::assets
