// serve: the clinic's local JSON API until a stop request (Ctrl-C, a service manager's TERM).
#include "commands/commands.h"

#include <cstdio>

#include "http/server.h"
#include "platform/platform.h"

namespace kelvora::commands {

int serve(const Args& a) {
    ServiceConfig config;
    config.host = value(a, "host", config.host);
    config.port = intValue(a, "port", config.port);
    config.uiDir = value(a, "ui-dir", platform::defaultUiDir(config.uiDir));
    config.allowedOrigins = a.origins;
    config.googleClientId = value(a, "google-client-id", config.googleClientId);
    config.sessionLifetimeSeconds = int64_t(intValue(a, "session-days", 30)) * 24 * 3600;
    config.loginLimitPerIdentifier = intValue(a, "login-limit-identifier", config.loginLimitPerIdentifier);
    config.loginLimitPerAddress = intValue(a, "login-limit-address", config.loginLimitPerAddress);
    config.activeAppointmentLimit = intValue(a, "active-limit", config.activeAppointmentLimit);
    config.workspaceWindowDays = intValue(a, "workspace-days", config.workspaceWindowDays);
    config.logRequests = !a.quiet;

    auto store = storeFor(a);
    Service service(config, *store);
    if (service.bind() < 0) {
        std::fprintf(stderr, "kelvora-service: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    // Stop cleanly on Ctrl-C, a service manager's request or the console window closing.
    const platform::StopRequests stopRequests([&] { service.stop(); });
    std::fprintf(stderr, "kelvora-service: listening on http://%s:%d\n", config.host.c_str(), service.port());
    service.run();
    return 0;
}

}  // namespace kelvora::commands
