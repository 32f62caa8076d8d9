#pragma once

#include <string_view>

#include "app/context.h"
#include "platform/shell.h"

namespace kelvora::app {

// The main window never leaves the private scheme's origin: the public web
// site goes to the system browser, everything else stays refused.
platform::NavigationVerdict judgeNavigation(std::string_view uri, const AppContext& context);

}  // namespace kelvora::app
