#include "app/context.h"

#include <algorithm>

#include "assets/policy.h"
#include "kelvora/settings.h"

namespace kelvora::app {
namespace {

// A plain generated mark: a rounded teal square with a white cross, so the
// window has an icon without a file read at run time.
IconPixels drawDefaultIcon() {
    IconPixels pixels{};
    constexpr int n = defaultIconSize;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            auto* p = &pixels[(y * n + x) * 4];
            const int dx = std::min(x, n - 1 - x), dy = std::min(y, n - 1 - y);
            const bool corner = dx < 4 && dy < 4 && (4 - dx) * (4 - dx) + (4 - dy) * (4 - dy) > 16;
            if (corner) continue;  // transparent
            const bool cross = (x >= 13 && x <= 18 && y >= 7 && y <= 24) || (y >= 13 && y <= 18 && x >= 7 && x <= 24);
            p[0] = cross ? 255 : 14;
            p[1] = cross ? 255 : 124;
            p[2] = cross ? 255 : 134;
            p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

std::string originOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    auto origin = url.substr(0, end);
    if (origin.size() == scheme + 3) return {};
    return std::string(origin);
}

Result<AppContext> buildContext(const assets::EmbeddedTable& table) {
    if (!table.find("/index.html")) return Error{"the embedded file table holds no /index.html"};

    AppContext context;
    context.version = std::string(settings::version);
    context.applicationId = settings::applicationId;
    context.origin = std::string(settings::hostOrigin);
    const auto separator = context.origin.find("://");
    if (separator == std::string::npos || separator == 0 || context.origin.size() == separator + 3 ||
        context.origin.find('/', separator + 3) != std::string::npos)
        return Error{"hostOrigin is not an origin: " + context.origin};
    context.scheme = context.origin.substr(0, separator);
    context.schemeHost = context.origin.substr(separator + 3);
    context.publicSiteOrigin = originOf(settings::publicSiteUrl);
    context.webLinkPrefix = std::string(settings::whatsAppWebAddress) + "/";
    context.mainWindow.title = std::string(settings::productName);
    context.securityPolicy = assets::hostPolicy(
        {settings::fontsStylesheetOrigin, settings::fontsFileOrigin, settings::apiOrigin});
    context.embeddedFiles = &table;
    context.defaultIcon = drawDefaultIcon();
    return context;
}

}  // namespace kelvora::app
