#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "base/result.h"

namespace kelvora::app::windows {

// The clinic's local service (kelvora-service.exe), which the Windows package carries
// beside the desktop program and which serves the API and, in a browser, the portal.
class BundledService {
public:
    // The time a starting service has to answer: a first start seeds nothing, but wine
    // and a cold disk can take several seconds.
    static constexpr std::chrono::seconds startLimit{60};
    // The time a stopping service has to close its database cleanly before it is ended.
    static constexpr std::chrono::seconds stopLimit{15};

    BundledService(std::string host, int port, std::wstring dataFolderName);
    BundledService(const BundledService&) = delete;
    BundledService& operator=(const BundledService&) = delete;
    ~BundledService() { stopIfStartedHere(); }

    // Starts the service beside this program, as Kelvora.cmd does, unless one already
    // answers at the address; returns once it answers, or fails when it cannot start or
    // ends before it answers.
    Result<void> ensureServing();
    // Stops the service (Ctrl-Break, as in its console) if this program started it.
    void stopIfStartedHere();
    bool startedHere() const { return process_.hProcess != nullptr; }
    // Where the portal is served in a browser: http://host:port/
    std::string portalAddress() const;

private:
    bool answers() const;

    std::string host_;
    int port_;
    std::wstring dataFolderName_;
    PROCESS_INFORMATION process_{};
};

}  // namespace kelvora::app::windows
