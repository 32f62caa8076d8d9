// serve: the clinic's local JSON API until Ctrl-C or a service manager's TERM.
#include "commands/commands.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "http/server.h"

namespace kelvora::commands {

int serve(const Args& a) {
    ServiceConfig config;
    config.host = value(a, "host", config.host);
    config.port = intValue(a, "port", config.port);
    config.uiDir = value(a, "ui-dir", config.uiDir);
    config.allowedOrigins = a.origins;
    config.googleClientId = value(a, "google-client-id", config.googleClientId);
    config.sessionLifetimeSeconds = int64_t(intValue(a, "session-days", 30)) * 24 * 3600;
    config.loginLimitPerIdentifier = intValue(a, "login-limit-identifier", config.loginLimitPerIdentifier);
    config.loginLimitPerAddress = intValue(a, "login-limit-address", config.loginLimitPerAddress);
    config.activeAppointmentLimit = intValue(a, "active-limit", config.activeAppointmentLimit);
    config.workspaceWindowDays = intValue(a, "workspace-days", config.workspaceWindowDays);
    config.logRequests = !a.quiet;

    auto store = storeFor(a);
    // Stop cleanly on Ctrl-C or a service manager's TERM: a thread waits for the signal.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Service service(config, *store);
    if (service.bind() < 0) {
        std::fprintf(stderr, "kelvora-service: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        service.stop();
    });
    waiter.detach();
    std::fprintf(stderr, "kelvora-service: listening on http://%s:%d\n", config.host.c_str(), service.port());
    service.run();
    return 0;
}

}  // namespace kelvora::commands
