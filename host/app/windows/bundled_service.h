#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "base/result.h"

namespace kelvora::app::windows {

// The clinic's local service (kelvora-service.exe), which the Windows package carries
// beside the desktop program and which serves the API and, in a browser, the portal.
//
// Every desktop program the user runs shares one record, named after the application:
// how many of them run and which service one of them started. The service one of them
// started is stopped when the last of them closes, whichever that is.
class BundledService {
public:
    // The time a starting service has to answer: a first start seeds nothing, but wine
    // and a cold disk can take several seconds.
    static constexpr std::chrono::seconds startLimit{60};
    // The time a stopping service has to close its database cleanly before it is ended.
    static constexpr std::chrono::seconds stopLimit{15};

    // sharedName names the record the running desktop programs share (the application's id).
    BundledService(std::string host, int port, std::wstring dataFolderName, const std::wstring& sharedName);
    BundledService(const BundledService&) = delete;
    BundledService& operator=(const BundledService&) = delete;
    // Leaves the record; the last program to leave stops the service one of them started.
    ~BundledService();

    // Counts this program among the running ones and starts the service beside it, as
    // Kelvora.cmd does, unless one already listens at the address; returns once it answers,
    // or fails when it cannot start, ends before it answers, or the listener does not answer
    // within the start limit.
    Result<void> ensureServing();
    bool startedHere() const { return startedHere_; }
    // Where the portal is served in a browser: http://host:port/
    std::string portalAddress() const;

    // What the running programs share: how many run, and the service one of them started
    // (its process id and creation time, 0 when none), so that any of them can stop it.
    struct Record {
        LONG programs;
        DWORD servicePid;
        FILETIME serviceCreated;
    };

private:
    // What is at the service's address: the service answering, nothing that answers as the
    // service (nothing listens, or something else answered), or a listener that did not
    // answer within the wait.
    enum class Probe { answers, absent, silent };
    Probe probe(std::chrono::milliseconds wait) const;
    Result<void> start();
    // Holds the record's lock (a named mutex) for its lifetime.
    class Lock;

    std::string host_;
    int port_;
    std::wstring dataFolderName_;
    HANDLE lock_ = nullptr;
    HANDLE mapping_ = nullptr;
    Record* record_ = nullptr;
    Record ownRecord_{};  // when the shared one cannot be had: this program alone
    bool counted_ = false;
    bool startedHere_ = false;
};

}  // namespace kelvora::app::windows
