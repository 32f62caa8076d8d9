#pragma once
// Request handlers: parse, check, one store call, answer. One file per area, named beside each group.
#include <optional>
#include <string>

#include "http/request.h"

#include "domain/types.h"
#include "http/rate_limiter.h"
#include "http/reply.h"
#include "domain/store.h"

namespace kelvora {

struct ServiceConfig;

struct Ctx {
    const Request& req;
    const Caller* caller = nullptr;  // set on bearer routes
    Json body = Json::object();
    std::string address;
};

class Handlers {
public:
    Handlers(const ServiceConfig& config, Store& store, RateLimiter& limiter);

    // auth.cpp
    Reply googleConfig(Ctx& c);
    Reply googleSignIn(Ctx& c);
    Reply loginTicket(Ctx& c);
    Reply exchangeTicket(Ctx& c);
    Reply registerDoctor(Ctx& c);
    Reply registerSecretary(Ctx& c);
    Reply signOut(Ctx& c);
    // directory.cpp
    Reply specialties(Ctx& c);
    Reply doctors(Ctx& c);
    // workspace.cpp
    Reply workspace(Ctx& c);
    // appointments.cpp
    Reply appointmentStatus(Ctx& c);
    Reply walkIn(Ctx& c);
    Reply patientSuggestions(Ctx& c);
    // export.cpp
    Reply exportAppointments(Ctx& c);
    // practice.cpp
    Reply updateProfile(Ctx& c);
    // team.cpp
    Reply approvedSecretaries(Ctx& c);
    Reply pendingSecretaries(Ctx& c);
    Reply approveSecretary(Ctx& c);
    Reply removeSecretary(Ctx& c);
    // chats.cpp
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
    // Runs `hash` in a password slot: false when none came free in time.
    template <class Hash>
    bool inHashSlot(Hash hash);

    FailureDelays signInFailures_;  // keyed by account and address together, and by address
    FailureDelays accountFailures_{60, 15 * 60, 3600};  // keyed by account: from every address
    Slots hashSlots_;
    std::string unknownUserHash_;  // checked against when no account matches, so both answers take as long
};

// Which refusal a caller of the wrong role gets for the profile save: it depends on what was sent.
Refusal profileRoleRefusal(const Json& body);

}  // namespace kelvora
