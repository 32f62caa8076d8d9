#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "assets/table.h"
#include "commands/opener.h"
#include "commands/opener_gate.h"

namespace kelvora::platform {
class Shell;
}

namespace kelvora::app {

// What a test build may change; the shipped host uses none of it.
struct HostHooks {
    std::shared_ptr<commands::Opener> opener;  // default: the system opener
    std::chrono::milliseconds openerInterval = commands::OpenerGate::interval;  // between two links opened
    std::function<void(platform::Shell&)> beforeRun;
};

// Builds the context on its own thread, creates the shell and runs it until
// the window closes. Returns the process exit status.
int runHost(const assets::EmbeddedTable& table, const HostHooks& hooks = {});

// The host's run operation: the embedded table linked into this executable.
int run();

}  // namespace kelvora::app
