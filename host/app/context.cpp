#include "app/context.h"

#include "assets/policy.h"
#include "kelvora/settings.h"

namespace kelvora::app {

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
    context.defaultIcon = defaultIconPixels();
    return context;
}

}  // namespace kelvora::app
