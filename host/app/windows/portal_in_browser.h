#pragma once

#include <string>
#include <string_view>

namespace kelvora::app::windows {

// Opens the portal where no WebView2 runtime exists: in an Edge app window (msedge --app=,
// Edge found through its App Paths registration), or failing that in the default browser
// through the system's URL handler. False when neither could be started.
bool openPortalInBrowser(const std::string& address);

// Shows one sentence to the user and waits until they close it.
void tell(std::wstring_view sentence);

}  // namespace kelvora::app::windows
