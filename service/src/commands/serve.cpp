// serve: the clinic's local JSON API until a stop request (Ctrl-C, a service manager's TERM).
#include "commands/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "commands/backups.h"
#include "http/server.h"
#include "platform/platform.h"
#include "store/open.h"

namespace kelvora::commands {

int serve(const Args& a) {
    ServiceConfig config;
    config.host = value(a, "host", config.host);
    config.port = intValue(a, "port", config.port);
    config.uiDir = value(a, "ui-dir", platform::defaultUiDir(config.uiDir));
    config.allowedOrigins = a.origins;
    config.googleClientId = value(a, "google-client-id", config.googleClientId);
    config.sessionLifetimeSeconds = int64_t(intValue(a, "session-days", 30)) * 24 * 3600;
    config.signInFreeFailuresPerAccount = intValue(a, "sign-in-free-failures", config.signInFreeFailuresPerAccount);
    config.signInFreeFailuresPerAddress =
        intValue(a, "sign-in-free-failures-address", config.signInFreeFailuresPerAddress);
    config.loginLimitPerAddress = intValue(a, "login-limit-address", config.loginLimitPerAddress);
    config.activeAppointmentLimit = intValue(a, "active-limit", config.activeAppointmentLimit);
    config.workspaceWindowDays = intValue(a, "workspace-days", config.workspaceWindowDays);
    config.workspaceAheadDays = intValue(a, "workspace-ahead-days", config.workspaceAheadDays);
    config.connections.perAddress =
        size_t(std::max(1, intValue(a, "connections-per-address", int(config.connections.perAddress))));
    config.logRequests = !a.quiet;

    const std::string location = databaseLocation(a);
    std::optional<backups::Plan> plan;
    if (const std::string folder = value(a, "backup-dir", ""); !folder.empty()) {
        plan = backups::Plan{platform::pathFromUtf8(folder),
                             std::chrono::milliseconds(int64_t(hoursValue(a, "backup-every", 24) * 3600 * 1000)),
                             intValue(a, "backup-keep", 14)};
    }
    // Held while the service runs, so that a restore never replaces the file under it.
    std::unique_ptr<platform::FileLock> inUse;
    if (!isPostgresLocation(location)) {
        inUse = platform::FileLock::tryTake(backups::lockFile(platform::pathFromUtf8(location)),
                                            platform::FileLock::Mode::Shared);
        if (!inUse) {
            std::fprintf(stderr, "kelvora-service: a restore of %s is under way; start again once it has ended\n",
                         location.c_str());
            return 1;
        }
    }
    auto store = storeFor(a);
    Service service(config, *store);
    // Stop cleanly on Ctrl-C, a service manager's request or the console window closing. Taken
    // before the service starts its threads, so that they all leave those signals to this one.
    const platform::StopRequests stopRequests([&] { service.stop(); });
    if (service.bind() < 0) {
        std::fprintf(stderr, "kelvora-service: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    std::fprintf(stderr, "kelvora-service: listening on http://%s:%d\n", config.host.c_str(), service.port());
    std::optional<backups::Schedule> schedule;
    if (plan) schedule.emplace(location, *plan);
    service.run();
    return 0;
}

}  // namespace kelvora::commands
