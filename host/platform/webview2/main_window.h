#pragma once

namespace kelvora::platform::webview2 {

// Brings the main window of a desktop program already running for this user to the front
// (restored if minimised); false when there is none.
bool bringMainWindowForward();

}  // namespace kelvora::platform::webview2
