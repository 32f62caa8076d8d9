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
    // Neither an empty document nor an inline one (about:srcdoc) is followed: the
    // window never shows one, and WebKitGTK does not say which frame navigates.
    // The portal has no frames of its own; a frame keeps its initial empty document.
    if (onOrigin(app.publicSiteOrigin)) return NavigationVerdict::openInBrowser;
    return NavigationVerdict::refuse;
}

}  // namespace kelvora::app
