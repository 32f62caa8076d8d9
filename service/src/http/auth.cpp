// Sign-in with one-time tickets, the Google button's configuration, and registration.
#include "http/handlers.h"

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
    reg.password = r.text("password", kPasswordMax);
    if (r.failed() || a.name.empty() || !rules::isEmail(a.email) || !rules::isPhone(a.phone) || reg.password.size() < 6)
        return std::nullopt;
    return reg;
}

std::string loginEmailKey(const std::string& identifier) {
    return identifier.find('@') != std::string::npos ? rules::emailKey(identifier) : std::string();
}
std::string loginPhoneKey(const std::string& identifier) {
    return identifier.find('@') == std::string::npos ? rules::phoneDigits(identifier) : std::string();
}

}  // namespace

Handlers::Handlers(const ServiceConfig& config, Store& store, RateLimiter& limiter)
    : config_(config),
      store_(store),
      limiter_(limiter),
      unknownUserHash_(crypto::hashPassword(crypto::randomToken(), config.passwordCost)) {}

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
    r.text("idToken", 8192);
    if (r.failed()) return refusalReply(Refusal::InvalidRequest);
    // Checking a Google credential needs Google's signing keys from the network, which this
    // local service never reaches; without them no credential can be trusted.
    return refusalReply(Refusal::GoogleNotConfigured);
}

Reply Handlers::loginTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string identifier = r.text("identifier", 320);
    const std::string password = r.text("password", kPasswordMax);
    if (r.failed() || rules::trim(identifier).empty() || password.empty())
        return refusalReply(Refusal::InvalidRequest);
    const std::string emailKey = loginEmailKey(identifier);
    const std::string phoneKey = loginPhoneKey(identifier);
    // Every attempt counts against the address; only failed ones against the identifier, so that
    // a desk signing in often is never locked out while guessing a password stays slow.
    if (auto refusal = throttle("login-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    const std::string identifierKey = "login-identifier:" + emailKey + "|" + phoneKey;
    if (limiter_.exceeded(identifierKey, config_.loginLimitPerIdentifier)) return refusalReply(Refusal::TooManyRequests);

    const auto user = (emailKey.empty() && phoneKey.empty()) ? std::nullopt : store_.findUserByLogin(emailKey, phoneKey);
    // Wrong identifier and wrong password get the same answer after the same work.
    const bool passwordOk = user ? crypto::verifyPassword(user->passwordHash, password)
                                 : (crypto::verifyPassword(unknownUserHash_, password), false);
    if (!passwordOk) {
        limiter_.record(identifierKey);
        return refusalReply(Refusal::WrongCredentials);
    }
    limiter_.forget(identifierKey);
    if (user->disabled) return refusalReply(Refusal::AccountDisabled);
    if (!mayUsePortal(user->role)) return refusalReply(Refusal::PortalStaffOnly);

    const std::string ticket = crypto::randomToken();
    store_.saveTicket(user->id, crypto::digest(ticket), clock::nowSeconds() + config_.ticketLifetimeSeconds);
    return {200, {{"ticket", ticket}, {"expiresIn", config_.ticketLifetimeSeconds}}};
}

Reply Handlers::exchangeTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string ticket = r.text("ticket", 200);
    if (r.failed() || ticket.empty()) return refusalReply(Refusal::InvalidRequest);
    if (auto refusal = throttle("exchange-address:" + c.address, config_.loginLimitPerAddress))
        return refusalReply(*refusal);
    const auto user = store_.consumeTicket(crypto::digest(ticket), clock::nowSeconds());
    if (!user) return refusalReply(Refusal::InvalidToken);
    if (user->disabled) return refusalReply(Refusal::AccountDisabled);
    if (!mayUsePortal(user->role)) return refusalReply(Refusal::PortalStaffOnly);
    const std::string token = crypto::randomToken();
    const int64_t expiresAt = clock::nowSeconds() + config_.sessionLifetimeSeconds;
    store_.saveSession(user->id, crypto::digest(token), expiresAt);
    return {200, {{"token", token}, {"expiresAt", clock::isoFromSeconds(expiresAt)}}};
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
    reg->account.passwordHash = crypto::hashPassword(reg->password, config_.passwordCost);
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
    reg->account.passwordHash = crypto::hashPassword(reg->password, config_.passwordCost);
    return answer(store_.createSecretaryAccount(reg->account, *doctorId), views::user, 201);
}

}  // namespace kelvora
