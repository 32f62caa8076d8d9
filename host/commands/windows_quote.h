#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora::commands {

// Quotes one argument so that CommandLineToArgvW (and the C runtime's parser)
// gives it back unchanged: quotes only where needed, backslashes doubled only
// before a quote or the closing quote.
std::wstring quoteWindowsArgument(std::wstring_view argument);

// program + arguments as one command line, each part quoted as above.
std::wstring buildWindowsCommandLine(const std::vector<std::wstring>& argv);

}  // namespace kelvora::commands
