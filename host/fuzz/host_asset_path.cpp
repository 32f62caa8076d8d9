// A request path of the private scheme, as any bytes: resolving and serving it
// over the test table must never crash, and the answer is always a file of the
// table (the named one, or index.html for anything else), never an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/serve.h"
#include "assets/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto key = kelvora::assets::resolveAssetPath(path);
    if (key.empty() || key.front() != '/') std::abort();

    const auto& table = kelvora::assets::embeddedTable();
    const auto response = kelvora::assets::serveAsset(table, "default-src 'self'", path);
    const auto* file = table.find(key);
    if (!file) file = table.find("/index.html");
    if (response.status != 200 || !file || response.body.size() != file->plainSize) std::abort();
    return 0;
}
