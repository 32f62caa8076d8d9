// Sign-in with one-time tickets, the Google button's configuration, and registration.
#include "http/handlers.h"

#include <algorithm>
#include <thread>

#include "domain/accounts.h"
#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/errors.h"
#include "domain/rules.h"
#include "http/input.h"
#include "http/reply.h"
#include "http/server.h"
#include "http/views.h"

namespace kelvora {
namespace {

// The common fields of both registrations as sent: the password in clear stays here, apart from
// the account, until it is hashed into the account's passwordHash.
struct Registration {
    NewAccount account;
    std::string password;
};

std::optional<Registration> readRegistration(BodyReader& r, Role role) {
    Registration reg;
    NewAccount& a = reg.account;
    a.role = role;
    a.name = rules::trim(r.text("name", kNameMax));
    a.email = rules::trim(r.text("email", 254));
    a.phone = rules::trim(r.text("phone", 40));
    reg.password = r.secret("password", kPasswordMax);
    if (r.failed() || a.name.empty() || !rules::isEmail(a.email) || !rules::isPhone(a.phone) || reg.password.size() < 6)
        return std::nullopt;
    return reg;
}

std::string loginEmailKey(const std::string& identifier) {
    return identifier.find('@') != std::string::npos ? rules::emailKey(identifier) : std::string();
}
std::string loginPhoneKey(const std::string& identifier) {
    return identifier.find('@') == std::string::npos ? rules::phoneKey(identifier) : std::string();
}

Reply waitReply(int64_t seconds) {
    Reply reply = refusalReply(Refusal::TooManyRequests);
    reply.retryAfterSeconds = seconds;
    return reply;
}

Reply busyReply() {
    Reply reply = refusalReply(Refusal::Busy);
    reply.retryAfterSeconds = 1;
    return reply;
}

int hashSlotCount(const ServiceConfig& config) {
    if (config.passwordHashesAtOnce > 0) return config.passwordHashesAtOnce;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

Handlers::Handlers(const ServiceConfig& config, Store& store, RateLimiter& limiter)
    : config_(config),
      store_(store),
      limiter_(limiter),
      hashSlots_(hashSlotCount(config)),
      unknownUserHash_(crypto::hashPassword(crypto::randomToken(), config.passwordCost)) {}

// Each hash takes the cost's memory (64 MiB) and a processor: only so many run at once, so that
// a flood of sign-ins, right or wrong, cannot take the process's memory or everyone's latency.
template <class Hash>
bool Handlers::inHashSlot(Hash hash) {
    if (!hashSlots_.take(std::chrono::milliseconds(config_.passwordHashWaitMs))) return false;
    try {
        hash();
    } catch (...) {
        hashSlots_.give();
        throw;
    }
    hashSlots_.give();
    return true;
}

std::optional<Refusal> Handlers::throttle(const std::string& key, int limit) {
    if (limiter_.allow(key, limit)) return std::nullopt;
    return Refusal::TooManyRequests;
}

Reply Handlers::googleConfig(Ctx&) {
    const bool enabled = !config_.googleClientId.empty();
    return {200, {{"enabled", enabled}, {"clientId", config_.googleClientId}}};
}

Reply Handlers::googleSignIn(Ctx& c) {
    BodyReader r(c.body);
    r.secret("idToken", 8192);
    if (r.failed()) return refusalReply(Refusal::InvalidRequest);
    // Checking a Google credential needs Google's signing keys from the network, which this
    // local service never reaches; without them no credential can be trusted.
    return refusalReply(Refusal::GoogleNotConfigured);
}

Reply Handlers::loginTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string identifier = r.text("identifier", 320);
    const std::string password = r.secret("password", kPasswordMax);
    if (r.failed() || rules::trim(identifier).empty() || password.empty())
        return refusalReply(Refusal::InvalidRequest);
    const std::string emailKey = loginEmailKey(identifier);
    const std::string phoneKey = loginPhoneKey(identifier);
    // Only failures count, so that desks signing in often (every desk on this machine shares
    // one address) are never held up. Each attempt counts as failed until its password is
    // found right, so attempts made at once are judged one after the other. Failures count
    // against the address that guesses across accounts, against the account from that address
    // (whichever of its identifiers was used), so a stranger's guesses never keep the owner
    // out, and against the account from all addresses together, with a much higher threshold,
    // which bounds guessing spread over many addresses.
    const std::string addressKey = "address:" + c.address;
    if (const int64_t wait = signInFailures_.begin(addressKey, config_.signInFreeFailuresPerAddress)) return waitReply(wait);
    const auto user = (emailKey.empty() && phoneKey.empty()) ? std::nullopt : store_.findUserByLogin(emailKey, phoneKey);
    const std::string accountKey = user ? "account:" + std::to_string(user->id) : "unknown:" + emailKey + "|" + phoneKey;
    const std::string pairKey = accountKey + "@" + c.address;
    const auto withdraw = [&](bool pair, bool account) {
        signInFailures_.withdraw(addressKey, config_.signInFreeFailuresPerAddress);
        if (pair) signInFailures_.withdraw(pairKey, config_.signInFreeFailuresPerAccount);
        if (account) accountFailures_.withdraw(accountKey, config_.signInFreeFailuresAllAddresses);
    };
    if (const int64_t wait = signInFailures_.begin(pairKey, config_.signInFreeFailuresPerAccount)) {
        withdraw(false, false);
        return waitReply(wait);
    }
    if (const int64_t wait = accountFailures_.begin(accountKey, config_.signInFreeFailuresAllAddresses)) {
        withdraw(true, false);
        return waitReply(wait);
    }

    // Wrong identifier and wrong password get the same answer after the same work.
    bool passwordOk = false;
    const bool checked = inHashSlot([&] {
        passwordOk = user ? crypto::verifyPassword(user->passwordHash, password)
                          : (crypto::verifyPassword(unknownUserHash_, password), false);
    });
    if (!checked) {
        withdraw(true, true);
        return busyReply();
    }
    if (!passwordOk) return refusalReply(Refusal::WrongCredentials);
    withdraw(false, true);
    signInFailures_.clear(pairKey);
    if (user->disabled) return refusalReply(Refusal::AccountDisabled);
    if (!mayUsePortal(user->role)) return refusalReply(Refusal::PortalStaffOnly);

    const std::string ticket = crypto::randomToken();
    store_.saveTicket(user->id, crypto::digest(ticket), clock::nowSeconds() + config_.ticketLifetimeSeconds);
    return {200, {{"ticket", ticket}, {"expiresIn", config_.ticketLifetimeSeconds}}};
}

Reply Handlers::exchangeTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string ticket = r.secret("ticket", 200);
    if (r.failed() || ticket.empty()) return refusalReply(Refusal::InvalidRequest);
    // Tickets cannot be guessed; still, only wrong ones count against the address.
    const std::string addressKey = "exchange-address:" + c.address;
    if (limiter_.exceeded(addressKey, config_.loginLimitPerAddress)) return refusalReply(Refusal::TooManyRequests);
    const auto user = store_.consumeTicket(crypto::digest(ticket), clock::nowSeconds());
    if (!user) {
        limiter_.record(addressKey);
        return refusalReply(Refusal::InvalidToken);
    }
    if (user->disabled) return refusalReply(Refusal::AccountDisabled);
    if (!mayUsePortal(user->role)) return refusalReply(Refusal::PortalStaffOnly);
    const std::string token = crypto::randomToken();
    const int64_t expiresAt = clock::nowSeconds() + config_.sessionLifetimeSeconds;
    store_.saveSession(user->id, crypto::digest(token), expiresAt);
    return {200, {{"token", token}, {"expiresAt", clock::isoFromSeconds(expiresAt)}}};
}

// Ends the caller's session, if the token names one: idempotent, and the same answer whether
// or not it did, so a stranger's token learns nothing.
Reply Handlers::signOut(Ctx& c) {
    const std::string header = c.req.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() > prefix.size() && header.size() <= prefix.size() + 200 && header.compare(0, prefix.size(), prefix) == 0)
        store_.endSession(crypto::digest(header.substr(prefix.size())));
    Reply reply(204, nullptr);
    return reply;
}

Reply Handlers::registerDoctor(Ctx& c) {
    BodyReader r(c.body);
    auto reg = readRegistration(r, Role::Doctor);
    NewDoctor doctor;
    const auto specialty = r.id("specialtyId");
    doctor.experience = r.number("experience", 0, 80);
    doctor.consultationFee = r.number("consultationFee", 0, 1e9);
    if (!reg || r.failed()) return refusalReply(Refusal::InvalidRequest);
    if (!specialty) return refusalReply(Refusal::SpecialtyNotFound);
    doctor.specialtyId = *specialty;
    if (auto refusal = throttle("register-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    if (!inHashSlot([&] { reg->account.passwordHash = crypto::hashPassword(reg->password, config_.passwordCost); }))
        return busyReply();
    return answer(store_.createDoctorAccount(reg->account, doctor), views::user, 201);
}

Reply Handlers::registerSecretary(Ctx& c) {
    BodyReader r(c.body);
    auto reg = readRegistration(r, Role::Secretary);
    if (!reg) return refusalReply(Refusal::InvalidRequest);
    if (!r.has("requestedDoctorId")) return refusalReply(Refusal::InvalidRequest);
    const auto doctorId = rules::parseId(c.body.at("requestedDoctorId"));
    if (!doctorId) return refusalReply(Refusal::DoctorNotFound);
    if (auto refusal = throttle("register-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    if (!inHashSlot([&] { reg->account.passwordHash = crypto::hashPassword(reg->password, config_.passwordCost); }))
        return busyReply();
    return answer(store_.createSecretaryAccount(reg->account, *doctorId), views::user, 201);
}

}  // namespace kelvora
