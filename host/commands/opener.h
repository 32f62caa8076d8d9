#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelvora::commands {

// Hands a link to the operating system's URL handler and waits for it to end.
// Blocking: callers run it off the window's event-loop thread.
class Opener {
public:
    virtual ~Opener() = default;
    // Fails with the rejection text for the page.
    virtual Result<void> open(std::string_view url) = 0;
};

// Runs `program url` with an argument vector (never a shell), the program
// found by the PATH search; inherits the environment and standard streams.
class ProcessOpener final : public Opener {
public:
    explicit ProcessOpener(std::string program) : program_(std::move(program)) {}
    Result<void> open(std::string_view url) override;

private:
    std::string program_;
};

// The platform's own opener: xdg-open here, rundll32 url.dll,FileProtocolHandler on Windows.
std::unique_ptr<Opener> systemOpener();

}  // namespace kelvora::commands
