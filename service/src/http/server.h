#pragma once
// The HTTP face of the service: CORS, body limits, the route table, browser-mode files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "domain/crypto.h"
#include "http/connections.h"
#include "http/rate_limiter.h"
#include "domain/store.h"

namespace kelvora {

struct ServiceConfig {
    std::string host = KELVORA_DEFAULT_HOST;
    int port = KELVORA_DEFAULT_PORT;
    std::string uiDir = "ui/dist";
    std::string hostOrigin = KELVORA_HOST_ORIGIN;
    std::vector<std::string> allowedOrigins;  // besides the host's own origin
    std::string googleClientId = KELVORA_GOOGLE_CLIENT_ID;
    int64_t sessionLifetimeSeconds = 30LL * 24 * 3600;
    int64_t ticketLifetimeSeconds = 60;
    int workspaceWindowDays = 90;   // the Workspace's appointments from this many days back
    int workspaceAheadDays = 365;   // ... to this many days ahead
    int activeAppointmentLimit = 3;
    int signInFreeFailuresPerAccount = 5;   // wrong passwords before sign-in waits
    int signInFreeFailuresPerAddress = 20;
    int loginLimitPerAddress = 60;          // ticket exchanges and registrations per window and address
    int rateWindowSeconds = 60;
    size_t maxBodyBytes = 256 * 1024;
    ConnectionLimits connections;
    crypto::PasswordCost passwordCost = crypto::interactiveCost();
    bool logRequests = true;
};

class Handlers;

class Service {
public:
    Service(ServiceConfig config, Store& store);
    ~Service();

    // Binds the listening socket; port 0 picks a free one. Returns the port, or -1.
    int bind();
    bool run();  // blocks until stop()
    void stop();
    int port() const { return port_; }
    bool running() const { return server_.is_running(); }

private:
    void installRoutes();
    bool originAllowed(const std::string& origin, const std::string& host) const;
    bool hostAllowed(const std::string& hostHeader) const;
    std::string earlyAnswer(Refusal refusal, std::string_view head) const;

    ServiceConfig config_;
    Store& store_;
    RateLimiter limiter_;
    std::unique_ptr<Handlers> handlers_;
    FrontedServer server_;
    std::filesystem::path uiRoot_;
    int port_ = -1;
};

}  // namespace kelvora
