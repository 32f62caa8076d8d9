#pragma once
// The HTTP face of the service: CORS, body limits, the route table, browser-mode files. The
// HTTP library (libmicrohttpd) reads and writes the connections on its own threads; complete
// requests run on a pool of workers while their connection waits.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "domain/crypto.h"
#include "http/connection_table.h"
#include "http/rate_limiter.h"
#include "domain/store.h"
#include "http/request.h"

struct MHD_Daemon;
struct MHD_Connection;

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
    int signInFreeFailuresPerAccount = 5;   // wrong passwords for one account from one address before it waits
    int signInFreeFailuresPerAddress = 20;  // ... from one address, for any accounts
    int signInFreeFailuresAllAddresses = 50;  // ... for one account from all addresses within an hour
    int passwordHashesAtOnce = 0;           // 0: one per processor
    int passwordHashWaitMs = 2000;          // for a free slot, before a sign-in is told to come back
    int loginLimitPerAddress = 60;          // ticket exchanges and registrations per window and address
    int rateWindowSeconds = 60;
    size_t maxBodyBytes = 256 * 1024;
    ConnectionLimits connections;
    crypto::PasswordCost passwordCost = crypto::interactiveCost();
    bool logRequests = true;
};

class Handlers;
class UiFiles;
class WorkerPool;

class Service {
public:
    Service(ServiceConfig config, Store& store);
    ~Service();

    // Starts listening (and answering); port 0 picks a free one. Returns the port, or -1.
    int bind();
    bool run();  // blocks until stop()
    void stop();
    int port() const { return port_; }
    bool running() const;

    // One request and its answer on its way through the library (the library's own hooks).
    struct Exchange;
    int onRequest(MHD_Connection* connection, Exchange& exchange, const char* upload, size_t* uploadSize);

    ConnectionTable& connections() { return *connections_; }
    const ServiceConfig& config() const { return config_; }

private:
    // The answer to a complete request: the API's through its route, or a portal file.
    Response respond(Request& req);
    Response respondApi(Request& req);
    // A refusal of the request's head, before its body is read.
    std::optional<Refusal> refuseHead(const Request& req) const;
    Response refusal(Refusal refusal, const Request& req) const;
    void allowOrigin(const Request& req, Response& res) const;
    bool originAllowed(const std::string& origin, const std::string& host) const;
    bool hostAllowed(const std::string& hostHeader) const;
    int queue(MHD_Connection* connection, Exchange& exchange);
    void log(const Request& req, int status) const;

    ServiceConfig config_;
    Store& store_;
    RateLimiter limiter_;
    std::unique_ptr<Handlers> handlers_;
    std::unique_ptr<UiFiles> uiFiles_;
    std::unique_ptr<ConnectionTable> connections_;
    std::unique_ptr<WorkerPool> workers_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = -1;
    std::mutex runMutex_;
    std::condition_variable stopped_;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace kelvora
