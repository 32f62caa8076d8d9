#pragma once

#include <string>

namespace kelvora::platform {

// The one window of the program. Anything not listed keeps the platform's
// default: placed by the window system, decorated, visible, not maximised.
struct WindowConfig {
    std::string label = "main";
    std::string content = "index.html";
    std::string title;
    int width = 800;  // inner size in logical pixels
    int height = 600;
    bool resizable = true;
    bool decorations = true;
    bool zoomHotkeys = false;
};

struct WindowState {
    std::string title;
    int width = 0;
    int height = 0;
};

}  // namespace kelvora::platform
