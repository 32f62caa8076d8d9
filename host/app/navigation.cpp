#include "app/navigation.h"

namespace kelvora::app {

using platform::NavigationVerdict;

NavigationVerdict judgeNavigation(std::string_view uri, const AppContext& app) {
    const auto onOrigin = [&](std::string_view origin) {
        return !origin.empty() && uri.starts_with(origin) &&
               (uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
                uri[origin.size()] == '#');
    };
    if (onOrigin(app.origin)) return NavigationVerdict::follow;
    // Downloads of generated files (the spreadsheet export) are blob URLs of the page's own origin.
    if (uri.starts_with("blob:" + app.origin + "/")) return NavigationVerdict::download;
    // Inline frames take the origin of the document that made them. An empty
    // document is refused: the window never shows one, and a frame keeps its
    // initial empty document anyway (WebKitGTK does not say which frame navigates).
    if (uri == "about:srcdoc") return NavigationVerdict::follow;
    if (onOrigin(app.publicSiteOrigin)) return NavigationVerdict::openInBrowser;
    return NavigationVerdict::refuse;
}

}  // namespace kelvora::app
