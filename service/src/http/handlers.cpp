#include "http/handlers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/errors.h"
#include "export/xlsx.h"
#include "domain/rules.h"
#include "http/views.h"
#include "http/server.h"

namespace kelvora {
namespace {

using rules::BodyReader;

constexpr size_t kNameMax = 120;
constexpr size_t kPasswordMax = 1024;
constexpr size_t kNoteMax = 2000;
constexpr int kSuggestionLimit = 8;
constexpr int kMessageLimit = 200;

template <class T, class F>
Reply answer(Result<T> result, F view, int status = 200) {
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(view(result.value()), status);
}

int queryInt(const httplib::Request& req, const char* name, int fallback, int min, int max) {
    if (!req.has_param(name)) return fallback;
    const auto v = rules::parseId(std::string_view(req.get_param_value(name)));
    if (!v) return fallback;
    return int(std::clamp<int64_t>(*v, min, max));
}

template <class T, class F>
Reply pageReply(const Page<T>& page, int number, F view) {
    Json items = Json::array();
    for (const auto& item : page.items) items.push_back(view(item));
    return {200, {{"data", std::move(items)},
                  {"pagination", {{"page", number}, {"hasNextPage", page.hasNextPage},
                                  {"nextPage", page.hasNextPage ? number + 1 : 0}}}}};
}

// The common account fields of both registrations.
std::optional<NewAccount> readAccount(BodyReader& r, const char* role) {
    NewAccount a;
    a.role = role;
    a.name = rules::trim(r.text("name", kNameMax));
    a.email = rules::trim(r.text("email", 254));
    a.phone = rules::trim(r.text("phone", 40));
    const std::string password = r.text("password", kPasswordMax);
    if (r.failed() || a.name.empty() || !rules::isEmail(a.email) || !rules::isPhone(a.phone) || password.size() < 6)
        return std::nullopt;
    a.passwordHash = password;  // replaced by its hash before it leaves the handler
    return a;
}

std::string loginEmailKey(const std::string& identifier) {
    return identifier.find('@') != std::string::npos ? rules::emailKey(identifier) : std::string();
}
std::string loginPhoneKey(const std::string& identifier) {
    return identifier.find('@') == std::string::npos ? rules::phoneDigits(identifier) : std::string();
}

const std::set<std::string> kClinicMembers{"id", "name", "governorate", "address", "phone", "latitude", "longitude"};
const std::set<std::string> kShiftMembers{"id", "clinicId", "days", "startTime", "endTime", "secretaries"};
const char* const kProfileMembers[] = {"name", "phone", "experience", "gender", "bio",
                                       "consultationFee", "feeCurrency", "appointmentDuration"};

Json unknownMembers(const Json& object, const std::set<std::string>& known) {
    Json extra = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.count(it.key()) && it.key() != "pendingSync") extra[it.key()] = it.value();
    return extra;
}

std::optional<double> coordinate(const Json& clinic, const char* key, double limit, bool& bad) {
    if (!clinic.contains(key) || clinic.at(key).is_null()) return std::nullopt;
    const Json& v = clinic.at(key);
    if (!v.is_number() || std::fabs(v.get<double>()) > limit) {
        bad = true;
        return std::nullopt;
    }
    return v.get<double>();
}

Result<std::vector<Clinic>> readClinics(const Json& list) {
    if (!list.is_array() || list.size() > 50) return errors::invalidRequest();
    std::vector<Clinic> out;
    std::set<int64_t> seen;
    for (const Json& item : list) {
        if (!item.is_object()) return errors::invalidRequest();
        BodyReader r(item);
        Clinic c;
        if (r.has("id")) {
            const auto id = rules::parseId(item.at("id"));
            if (!id || !seen.insert(*id).second) return errors::clinicNotFound();
            c.id = *id;
        }
        c.name = rules::trim(r.text("name", kNameMax));
        c.governorate = rules::trim(r.text("governorate", 80));
        c.address = rules::trim(r.text("address", 300));
        c.phone = rules::trim(r.text("phone", 40, false));
        bool bad = false;
        c.latitude = coordinate(item, "latitude", 90, bad);
        c.longitude = coordinate(item, "longitude", 180, bad);
        if (r.failed() || bad || c.name.empty() || c.governorate.empty() || c.address.empty())
            return errors::invalidRequest();
        c.extra = unknownMembers(item, kClinicMembers);
        out.push_back(std::move(c));
    }
    return out;
}

Result<std::vector<Shift>> readShifts(const Json& list) {
    if (!list.is_array() || list.size() > 100) return errors::invalidRequest();
    std::vector<Shift> out;
    std::set<std::string> ids;
    for (const Json& item : list) {
        if (!item.is_object()) return errors::invalidRequest();
        BodyReader r(item);
        Shift s;
        // Server ids are kept; a client's own id ("pending-shift-...") means a template not yet stored.
        if (r.has("id")) {
            s.id = rules::parseId(item.at("id")).value_or(0);
            if (!s.id) {
                s.clientId = r.text("id", 120);
                if (r.failed() || !rules::isSafeToken(s.clientId, 120)) return errors::invalidRequest();
            }
            if (!ids.insert(s.id ? std::to_string(s.id) : s.clientId).second) return errors::invalidRequest();
        }
        const auto clinicId = r.has("clinicId") ? rules::parseId(item.at("clinicId")) : std::nullopt;
        if (!clinicId) return errors::shiftClinicNotFound();
        s.clinicId = *clinicId;
        const Json days = item.value("days", Json());
        if (!days.is_array() || days.empty() || days.size() > 7) return errors::shiftDaysInvalid();
        for (const Json& day : days) {
            if (!day.is_string() || !rules::isWeekDay(day.get<std::string>())) return errors::shiftDaysInvalid();
            if (std::find(s.days.begin(), s.days.end(), day.get<std::string>()) != s.days.end())
                return errors::shiftDaysInvalid();
            s.days.push_back(day.get<std::string>());
        }
        s.startTime = r.text("startTime", 5);
        s.endTime = r.text("endTime", 5);
        if (r.failed() || !clock::isTime(s.startTime) || !clock::isTime(s.endTime)) return errors::invalidRequest();
        if (s.startTime >= s.endTime) return errors::shiftTimesInvalid();
        if (r.has("secretaries")) {
            const Json& list = item.at("secretaries");
            if (!list.is_array() || list.size() > 20) return errors::invalidRequest();
            for (const Json& sec : list) {
                if (!sec.is_object()) return errors::invalidRequest();
                Json kept = Json::object();
                for (const char* key : {"id", "name", "phone"}) {
                    if (!sec.contains(key)) continue;
                    const Json& v = sec.at(key);
                    if (!(v.is_string() || v.is_number()) || (v.is_string() && v.get_ref<const std::string&>().size() > 120))
                        return errors::invalidRequest();
                    kept[key] = v;
                }
                s.secretaries.push_back(std::move(kept));
            }
        }
        s.extra = unknownMembers(item, kShiftMembers);
        out.push_back(std::move(s));
    }
    return out;
}

Result<ProfileChange> readProfileChange(const Json& body) {
    ProfileChange change;
    BodyReader r(body);
    bool any = false;
    if (r.has("name")) {
        change.name = rules::trim(r.text("name", kNameMax));
        if (change.name->empty()) r.fail();
    }
    if (r.has("phone")) {
        change.phone = rules::trim(r.text("phone", 40));
        if (!rules::isPhone(*change.phone)) r.fail();
    }
    if (r.has("experience")) change.experience = r.number("experience", 0, 80);
    if (body.contains("gender")) {
        if (body.at("gender").is_null()) change.gender = std::optional<std::string>();
        else {
            const std::string g = rules::trim(r.text("gender", 20));
            change.gender = g.empty() ? std::optional<std::string>() : std::optional<std::string>(g);
        }
    }
    if (r.has("bio")) change.bio = rules::trim(r.text("bio", kNoteMax));
    if (r.has("consultationFee")) change.consultationFee = r.number("consultationFee", 0, 1e9);
    if (r.has("feeCurrency")) {
        change.feeCurrency = r.text("feeCurrency", 3);
        if (*change.feeCurrency != "SYP" && *change.feeCurrency != "USD") r.fail();
    }
    if (r.has("appointmentDuration"))
        change.appointmentDuration = int(std::lround(r.number("appointmentDuration", 5, 240)));
    if (r.failed()) return errors::invalidRequest();
    for (const char* key : kProfileMembers) any = any || body.contains(key);

    if (body.contains("clinics")) {
        auto clinics = readClinics(body.at("clinics"));
        if (!clinics.ok()) return clinics.refusal();
        change.clinics = std::move(clinics.value());
        any = true;
    }
    if (body.contains("shifts")) {
        auto shifts = readShifts(body.at("shifts"));
        if (!shifts.ok()) return shifts.refusal();
        change.shifts = std::move(shifts.value());
        any = true;
    }
    if (!any) return errors::invalidRequest();
    return change;
}

}  // namespace

Reply refusalReply(const Refusal& refusal) { return {refusal.status, {{"error", refusal.error}}}; }

Reply dataReply(Json data, int status) {
    Json body(Json::value_t::object);
    body.get_ref<Json::object_t&>().emplace("data", std::move(data));  // moved: answers can be large
    return {status, std::move(body)};
}

Refusal profileRoleRefusal(const Json& body) {
    const bool profile = std::any_of(std::begin(kProfileMembers), std::end(kProfileMembers),
                                     [&](const char* key) { return body.contains(key); });
    if (body.contains("shifts") && !profile && !body.contains("clinics")) return errors::shiftsDoctorOnly();
    return errors::profileDoctorOnly();
}

Handlers::Handlers(const ServiceConfig& config, Store& store, RateLimiter& limiter)
    : config_(config),
      store_(store),
      limiter_(limiter),
      unknownUserHash_(crypto::hashPassword(crypto::randomToken(), config.passwordCost)) {}

std::optional<Refusal> Handlers::throttle(const std::string& key, int limit) {
    if (limiter_.allow(key, limit)) return std::nullopt;
    return errors::tooManyRequests();
}

// ---- sign-in ----

Reply Handlers::googleConfig(Ctx&) {
    const bool enabled = !config_.googleClientId.empty();
    return {200, {{"enabled", enabled}, {"clientId", config_.googleClientId}}};
}

Reply Handlers::googleSignIn(Ctx& c) {
    BodyReader r(c.body);
    r.text("idToken", 8192);
    if (r.failed()) return refusalReply(errors::invalidRequest());
    // Checking a Google credential needs Google's signing keys from the network, which this
    // local service never reaches; without them no credential can be trusted.
    return refusalReply(errors::googleNotConfigured());
}

Reply Handlers::loginTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string identifier = r.text("identifier", 320);
    const std::string password = r.text("password", kPasswordMax);
    if (r.failed() || rules::trim(identifier).empty() || password.empty())
        return refusalReply(errors::invalidRequest());
    const std::string emailKey = loginEmailKey(identifier);
    const std::string phoneKey = loginPhoneKey(identifier);
    // Every attempt counts against the address; only failed ones against the identifier, so that
    // a desk signing in often is never locked out while guessing a password stays slow.
    if (auto refusal = throttle("login-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    const std::string identifierKey = "login-identifier:" + emailKey + "|" + phoneKey;
    if (limiter_.exceeded(identifierKey, config_.loginLimitPerIdentifier)) return refusalReply(errors::tooManyRequests());

    const auto user = (emailKey.empty() && phoneKey.empty()) ? std::nullopt : store_.findUserByLogin(emailKey, phoneKey);
    // Wrong identifier and wrong password get the same answer after the same work.
    const bool passwordOk = user ? crypto::verifyPassword(user->passwordHash, password)
                                 : (crypto::verifyPassword(unknownUserHash_, password), false);
    if (!passwordOk) {
        limiter_.record(identifierKey);
        return refusalReply({401, "Invalid request"});
    }
    limiter_.forget(identifierKey);
    if (user->disabled) return refusalReply(errors::accountDisabled());
    if (user->role != "doctor" && user->role != "secretary") return refusalReply(errors::portalStaffOnly());

    const std::string ticket = crypto::randomToken();
    store_.saveTicket(user->id, crypto::digest(ticket), clock::nowSeconds() + config_.ticketLifetimeSeconds);
    return {200, {{"ticket", ticket}, {"expiresIn", config_.ticketLifetimeSeconds}}};
}

Reply Handlers::exchangeTicket(Ctx& c) {
    BodyReader r(c.body);
    const std::string ticket = r.text("ticket", 200);
    if (r.failed() || ticket.empty()) return refusalReply(errors::invalidRequest());
    if (auto refusal = throttle("exchange-address:" + c.address, config_.loginLimitPerAddress))
        return refusalReply(*refusal);
    const auto user = store_.consumeTicket(crypto::digest(ticket), clock::nowSeconds());
    if (!user) return refusalReply(errors::invalidToken());
    if (user->disabled) return refusalReply(errors::accountDisabled());
    if (user->role != "doctor" && user->role != "secretary") return refusalReply(errors::portalStaffOnly());
    const std::string token = crypto::randomToken();
    const int64_t expiresAt = clock::nowSeconds() + config_.sessionLifetimeSeconds;
    store_.saveSession(user->id, crypto::digest(token), expiresAt);
    return {200, {{"token", token}, {"expiresAt", clock::isoFromSeconds(expiresAt)}}};
}

// ---- registration ----

Reply Handlers::specialties(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    return pageReply(store_.specialties(page, limit), page,
                     [](const Specialty& s) { return Json{{"id", s.id}, {"name", s.name}}; });
}

Reply Handlers::doctors(Ctx& c) {
    const int page = queryInt(c.req, "page", 1, 1, 100000);
    const int limit = queryInt(c.req, "limit", 20, 1, 100);
    return pageReply(store_.doctors(page, limit), page, [](const DoctorListItem& d) {
        return Json{{"id", d.id}, {"name", d.name}, {"specialty", d.specialty}};
    });
}

Reply Handlers::registerDoctor(Ctx& c) {
    BodyReader r(c.body);
    auto account = readAccount(r, "doctor");
    NewDoctor doctor;
    const auto specialty = r.id("specialtyId");
    doctor.experience = r.number("experience", 0, 80);
    doctor.consultationFee = r.number("consultationFee", 0, 1e9);
    if (!account || r.failed()) return refusalReply(errors::invalidRequest());
    if (!specialty) return refusalReply(errors::specialtyNotFound());
    doctor.specialtyId = *specialty;
    if (auto refusal = throttle("register-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    account->passwordHash = crypto::hashPassword(account->passwordHash, config_.passwordCost);
    return answer(store_.createDoctorAccount(*account, doctor), views::user, 201);
}

Reply Handlers::registerSecretary(Ctx& c) {
    BodyReader r(c.body);
    auto account = readAccount(r, "secretary");
    if (!account) return refusalReply(errors::invalidRequest());
    if (!r.has("requestedDoctorId")) return refusalReply(errors::invalidRequest());
    const auto doctorId = rules::parseId(c.body.at("requestedDoctorId"));
    if (!doctorId) return refusalReply(errors::doctorNotFound());
    if (auto refusal = throttle("register-address:" + c.address, config_.loginLimitPerAddress)) return refusalReply(*refusal);
    account->passwordHash = crypto::hashPassword(account->passwordHash, config_.passwordCost);
    return answer(store_.createSecretaryAccount(*account, *doctorId), views::user, 201);
}

// ---- workspace and appointments ----

Reply Handlers::workspace(Ctx& c) {
    const std::string today = clock::todayInClinic();
    const std::string windowStart = clock::addDays(today, -config_.workspaceWindowDays);
    return dataReply(views::workspace(store_.workspace(*c.caller, today, windowStart)));
}

Reply Handlers::appointmentStatus(Ctx& c) {
    const std::string raw = c.req.matches[1].str();
    auto id = rules::parseId(std::string_view(raw));
    // A change queued offline for a walk-in that was itself still queued names the booking by
    // "pending-" and its request id; the walk-in is replayed first, so the booking exists by now.
    constexpr std::string_view pendingPrefix = "pending-";
    if (!id && raw.rfind(pendingPrefix, 0) == 0 && rules::isSafeToken(raw.substr(pendingPrefix.size()), 160))
        id = store_.appointmentForRequest(c.caller->doctorId, raw.substr(pendingPrefix.size()));
    if (!id) return refusalReply(errors::appointmentNotFound());
    BodyReader r(c.body);
    const std::string status = r.text("status", 20);
    const std::string note = rules::trim(r.text("statusNote", kNoteMax, false));
    if (r.failed() || !rules::isPortalStatus(status)) return refusalReply(errors::invalidRequest());
    return answer(store_.setAppointmentStatus(c.caller->doctorId, *id, status, note), views::appointment);
}

Reply Handlers::walkIn(Ctx& c) {
    BodyReader r(c.body);
    NewAppointment b;
    b.doctorId = c.caller->doctorId;
    b.createdBy = c.caller->user.id;
    b.walkIn = true;
    b.patientName = rules::trim(r.text("patientName", kNameMax));
    b.patientPhone = rules::trim(r.text("patientPhone", 40));
    b.patientEmail = rules::trim(r.text("patientEmail", 254, false));
    if (r.has("patientAge")) {
        const double age = r.number("patientAge", 1, 120);
        if (std::floor(age) != age) r.fail();
        b.patientAge = int(age);
    }
    b.patientGender = r.text("patientGender", 10, false);
    const auto clinicId = r.has("clinicId") ? rules::parseId(c.body.at("clinicId")) : std::nullopt;
    b.appointmentDate = r.text("appointmentDate", 10);
    b.appointmentTime = r.text("appointmentTime", 5);
    b.patientNotes = rules::trim(r.text("patientNotes", kNoteMax, false));
    b.status = r.text("status", 20, false);
    b.clientRequestId = r.text("clientRequestId", 160, false);
    if (r.has("walkIn") && !c.body.at("walkIn").is_boolean()) r.fail();
    if (b.status.empty()) b.status = "confirmed";
    if (r.failed() || b.patientName.empty() || !rules::isPhone(b.patientPhone) ||
        (!b.patientEmail.empty() && !rules::isEmail(b.patientEmail)) ||
        (b.patientGender != "" && b.patientGender != "male" && b.patientGender != "female") ||
        !clock::isDate(b.appointmentDate) || !clock::isTime(b.appointmentTime) ||
        (b.status != "confirmed" && b.status != "pending") ||
        (!b.clientRequestId.empty() && !rules::isSafeToken(b.clientRequestId, 160)))
        return refusalReply(errors::invalidRequest());
    if (!clinicId) return refusalReply(errors::clinicNotFound());
    b.clinicId = *clinicId;
    if (r.has("doctorId")) {
        const auto doctorId = rules::parseId(c.body.at("doctorId"));
        if (!doctorId || *doctorId != c.caller->doctorId) return refusalReply(errors::appointmentDenied());
    }
    b.fingerprint = Json::array({b.patientName, rules::phoneDigits(b.patientPhone), b.patientEmail,
                                 b.patientAge ? Json(*b.patientAge) : Json(), b.patientGender, b.clinicId,
                                 b.appointmentDate, b.appointmentTime, b.patientNotes, b.status})
                        .dump();
    WalkInRules rules{clock::todayInClinic(), config_.activeAppointmentLimit};
    auto result = store_.bookWalkIn(b, rules);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::appointment(result.value().first), result.value().second.created ? 201 : 200);
}

Reply Handlers::patientSuggestions(Ctx& c) {
    const std::string raw = c.req.get_param_value("query");
    if (raw.size() > 100) return refusalReply(errors::invalidRequest());
    const std::string query = rules::trim(raw);
    if (query.size() < 2) return dataReply(Json::array());
    std::string digits = rules::phoneDigits(query);
    if (digits.size() < 2) digits.clear();
    Json out = Json::array();
    for (const auto& s : store_.patientSuggestions(c.caller->doctorId, query, digits, kSuggestionLimit))
        out.push_back(views::suggestion(s));
    return dataReply(std::move(out));
}

Reply Handlers::exportAppointments(Ctx& c) {
    const std::string from = c.req.get_param_value("dateFrom");
    const std::string to = c.req.get_param_value("dateTo");
    if (!clock::isDate(from) || !clock::isDate(to) || from > to || to > clock::addOneYear(from))
        return refusalReply(errors::invalidRequest());
    auto bytes = xlsx::appointmentsWorkbook(store_.appointmentsBetween(c.caller->doctorId, from, to));
    if (!bytes) return refusalReply({500, "Export failed"});
    Reply reply;
    reply.fileBytes = std::move(*bytes);
    reply.fileType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    reply.fileName = xlsx::fileName(from, to);
    return reply;
}

// ---- profile, clinics, shifts ----

Reply Handlers::updateProfile(Ctx& c) {
    auto change = readProfileChange(c.body);
    if (!change.ok()) return refusalReply(change.refusal());
    return answer(store_.updateDoctorProfile(c.caller->doctorId, change.value()), views::doctor);
}

// ---- secretaries ----

Reply Handlers::approvedSecretaries(Ctx& c) {
    Json out = Json::array();
    for (const auto& s : store_.secretaries(c.caller->doctorId, "approved")) out.push_back(views::secretary(s));
    return dataReply(std::move(out));
}

Reply Handlers::pendingSecretaries(Ctx& c) {
    Json out = Json::array();
    for (const auto& s : store_.secretaries(c.caller->doctorId, "pending")) out.push_back(views::secretary(s));
    return dataReply(std::move(out));
}

Reply Handlers::approveSecretary(Ctx& c) {
    const std::string uid = c.req.matches[1].str();
    if (!rules::isSafeToken(uid, 64)) return refusalReply(errors::secretaryNotFound());
    return answer(store_.approveSecretary(c.caller->doctorId, uid), views::secretary);
}

Reply Handlers::removeSecretary(Ctx& c) {
    const std::string uid = c.req.matches[1].str();
    if (!rules::isSafeToken(uid, 64)) return refusalReply(errors::secretaryNotFound());
    return answer(store_.removeSecretary(c.caller->doctorId, uid), views::secretary);
}

// ---- chats ----

Reply Handlers::chats(Ctx& c) {
    Json out = Json::array();
    for (const auto& chat : store_.chats(c.caller->doctorId)) out.push_back(views::chat(chat));
    return dataReply(std::move(out));
}

Reply Handlers::openChat(Ctx& c) {
    BodyReader r(c.body);
    const std::string peer = r.text("peerUid", 64);
    if (r.failed() || !rules::isSafeToken(peer, 64)) return refusalReply(errors::invalidRequest());
    auto result = store_.openPatientChat(c.caller->doctorId, peer);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::chat(result.value().first), result.value().second.created ? 201 : 200);
}

Reply Handlers::openSupportChat(Ctx& c) {
    auto [chat, created] = store_.openSupportChat(c.caller->doctorId);
    return dataReply(views::chat(chat), created.created ? 201 : 200);
}

Reply Handlers::chatMessages(Ctx& c) {
    const auto id = rules::parseId(std::string_view(c.req.matches[1].str()));
    if (!id) return refusalReply(errors::chatNotFound());
    const int limit = queryInt(c.req, "limit", kMessageLimit, 1, kMessageLimit);
    auto result = store_.messages(c.caller->doctorId, *id, limit);
    if (!result.ok()) return refusalReply(result.refusal());
    Json out = Json::array();
    for (const auto& m : result.value()) out.push_back(views::message(m));
    return dataReply(std::move(out));
}

Reply Handlers::sendMessage(Ctx& c) {
    const auto id = rules::parseId(std::string_view(c.req.matches[1].str()));
    if (!id) return refusalReply(errors::chatNotFound());
    BodyReader r(c.body);
    MessagePost post;
    post.doctorId = c.caller->doctorId;
    post.chatId = *id;
    // The desk speaks with the doctor's identity, whoever of the staff types.
    post.authorUid = c.caller->doctorUid;
    post.sentBy = c.caller->user.id;
    post.text = rules::trim(r.text("text", 8000));
    post.clientMessageId = r.text("clientMessageId", 200, false);
    if (r.failed() || post.text.empty() ||
        (!post.clientMessageId.empty() && !rules::isSafeToken(post.clientMessageId, 200)))
        return refusalReply(errors::invalidRequest());
    auto result = store_.postMessage(post);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::message(result.value().first), result.value().second.created ? 201 : 200);
}

}  // namespace kelvora
