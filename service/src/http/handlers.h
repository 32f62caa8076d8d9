#pragma once
// Request handlers: parse, check, one store call, answer.
#include <optional>
#include <string>

#include <httplib.h>

#include "domain/types.h"
#include "http/rate_limiter.h"
#include "store/store.h"

namespace kelvora {

struct ServiceConfig;

struct Ctx {
    const httplib::Request& req;
    const Caller* caller = nullptr;  // set on bearer routes
    Json body = Json::object();
    std::string address;
};

struct Reply {
    Reply() = default;
    Reply(int status, Json json) : status(status), json(std::move(json)) {}

    int status = 200;
    Json json;
    // A file answer instead of JSON.
    std::string fileBytes;
    std::string fileType;
    std::string fileName;
};

Reply refusalReply(const Refusal& refusal);  // the one place a refusal becomes {"error": ...}
Reply dataReply(Json data, int status = 200);

class Handlers {
public:
    Handlers(const ServiceConfig& config, Store& store, RateLimiter& limiter);

    Reply googleConfig(Ctx& c);
    Reply googleSignIn(Ctx& c);
    Reply loginTicket(Ctx& c);
    Reply exchangeTicket(Ctx& c);
    Reply specialties(Ctx& c);
    Reply doctors(Ctx& c);
    Reply registerDoctor(Ctx& c);
    Reply registerSecretary(Ctx& c);
    Reply workspace(Ctx& c);
    Reply appointmentStatus(Ctx& c);
    Reply walkIn(Ctx& c);
    Reply patientSuggestions(Ctx& c);
    Reply exportAppointments(Ctx& c);
    Reply updateProfile(Ctx& c);
    Reply approvedSecretaries(Ctx& c);
    Reply pendingSecretaries(Ctx& c);
    Reply approveSecretary(Ctx& c);
    Reply removeSecretary(Ctx& c);
    Reply chats(Ctx& c);
    Reply openChat(Ctx& c);
    Reply openSupportChat(Ctx& c);
    Reply chatMessages(Ctx& c);
    Reply sendMessage(Ctx& c);

private:
    std::optional<Refusal> throttle(const std::string& key, int limit);

    const ServiceConfig& config_;
    Store& store_;
    RateLimiter& limiter_;
    std::string unknownUserHash_;  // checked against when no account matches, so both answers take as long
};

// Which refusal a caller of the wrong role gets for the profile save: it depends on what was sent.
Refusal profileRoleRefusal(const Json& body);

}  // namespace kelvora
