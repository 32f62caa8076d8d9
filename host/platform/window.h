#pragma once

#include <string>

namespace kelvora::platform {

// The one window of the program. Anything not listed keeps the platform's
// default: placed by the window system, decorated, visible, not maximised.
struct WindowConfig {
    std::string label = "main";  // the platform's name for it where windows are named (WebView2 shells do)
    std::string content = "index.html";
    std::string title;
    int width = 800;  // inner size in logical pixels
    int height = 600;
    bool resizable = true;
    bool decorations = true;
    bool zoomHotkeys = false;  // a form at a fixed size; WebKitGTK's web view has no zoom keys to turn off
};

}  // namespace kelvora::platform
