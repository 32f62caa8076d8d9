// The doctor's profile, clinics and weekly templates, saved as one change.
#include "http/handlers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "domain/clock.h"
#include "domain/errors.h"
#include "domain/rules.h"
#include "http/input.h"
#include "http/reply.h"
#include "http/views.h"

namespace kelvora {
namespace {

const std::set<std::string> kClinicMembers{"id", "name", "governorate", "address", "phone", "latitude", "longitude"};
const std::set<std::string> kShiftMembers{"id", "clinicId", "days", "startTime", "endTime", "secretaries"};
const char* const kProfileMembers[] = {"name", "phone", "experience", "gender", "bio",
                                       "consultationFee", "feeCurrency", "appointmentDuration"};

// Members this service does not know are kept for the client that sent them, within bounds:
// they are stored and sent back with every profile.
constexpr size_t kUnknownMembersMax = 32;
constexpr size_t kUnknownBytesMax = 4096;

bool onlyCleanTexts(const Json& value) {
    if (value.is_string()) return rules::isCleanText(value.get_ref<const std::string&>(), true);
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!rules::isCleanText(it.key(), false) || !onlyCleanTexts(it.value())) return false;
    } else if (value.is_array()) {
        for (const Json& item : value)
            if (!onlyCleanTexts(item)) return false;
    }
    return true;
}

std::optional<Json> unknownMembers(const Json& object, const std::set<std::string>& known) {
    Json extra = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.count(it.key()) && it.key() != "pendingSync") extra[it.key()] = it.value();
    if (extra.size() > kUnknownMembersMax || !onlyCleanTexts(extra) ||
        extra.dump(-1, ' ', false, Json::error_handler_t::replace).size() > kUnknownBytesMax)
        return std::nullopt;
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
    if (!list.is_array() || list.size() > 50) return Refusal::InvalidRequest;
    std::vector<Clinic> out;
    std::set<int64_t> seen;
    for (const Json& item : list) {
        if (!item.is_object()) return Refusal::InvalidRequest;
        BodyReader r(item);
        Clinic c;
        if (r.has("id")) {
            const auto id = rules::parseId(item.at("id"));
            if (!id || !seen.insert(*id).second) return Refusal::ClinicNotFound;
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
            return Refusal::InvalidRequest;
        auto extra = unknownMembers(item, kClinicMembers);
        if (!extra) return Refusal::InvalidRequest;
        c.extra = std::move(*extra);
        out.push_back(std::move(c));
    }
    return out;
}

Result<std::vector<Shift>> readShifts(const Json& list) {
    if (!list.is_array() || list.size() > 100) return Refusal::InvalidRequest;
    std::vector<Shift> out;
    std::set<std::string> ids;
    for (const Json& item : list) {
        if (!item.is_object()) return Refusal::InvalidRequest;
        BodyReader r(item);
        Shift s;
        // Server ids are kept; a client's own id ("pending-shift-...") means a template not yet stored.
        if (r.has("id")) {
            s.id = rules::parseId(item.at("id")).value_or(0);
            if (!s.id) {
                s.clientId = r.text("id", 120);
                if (r.failed() || !rules::isSafeToken(s.clientId, 120)) return Refusal::InvalidRequest;
            }
            if (!ids.insert(s.id ? std::to_string(s.id) : s.clientId).second) return Refusal::InvalidRequest;
        }
        const auto clinicId = r.has("clinicId") ? rules::parseId(item.at("clinicId")) : std::nullopt;
        if (!clinicId) return Refusal::ShiftClinicNotFound;
        s.clinicId = *clinicId;
        const Json days = item.value("days", Json());
        if (!days.is_array() || days.empty() || days.size() > 7) return Refusal::ShiftDaysInvalid;
        for (const Json& day : days) {
            if (!day.is_string() || !rules::isWeekDay(day.get<std::string>())) return Refusal::ShiftDaysInvalid;
            if (std::find(s.days.begin(), s.days.end(), day.get<std::string>()) != s.days.end())
                return Refusal::ShiftDaysInvalid;
            s.days.push_back(day.get<std::string>());
        }
        s.startTime = r.text("startTime", 5);
        s.endTime = r.text("endTime", 5);
        if (r.failed() || !clock::isTime(s.startTime) || !clock::isTime(s.endTime)) return Refusal::InvalidRequest;
        if (s.startTime >= s.endTime) return Refusal::ShiftTimesInvalid;
        if (r.has("secretaries")) {
            const Json& list = item.at("secretaries");
            if (!list.is_array() || list.size() > 20) return Refusal::InvalidRequest;
            for (const Json& sec : list) {
                if (!sec.is_object()) return Refusal::InvalidRequest;
                Json kept = Json::object();
                for (const char* key : {"id", "name", "phone"}) {
                    if (!sec.contains(key)) continue;
                    const Json& v = sec.at(key);
                    if (!(v.is_string() || v.is_number()) ||
                        (v.is_string() && (rules::characterCount(v.get_ref<const std::string&>()) > 120 ||
                                           !rules::isCleanText(v.get_ref<const std::string&>(), false))))
                        return Refusal::InvalidRequest;
                    kept[key] = v;
                }
                s.secretaries.push_back(std::move(kept));
            }
        }
        auto extra = unknownMembers(item, kShiftMembers);
        if (!extra) return Refusal::InvalidRequest;
        s.extra = std::move(*extra);
        out.push_back(std::move(s));
    }
    return out;
}

// The profile's limits, each refused with a sentence that names the field and the limit: the page
// shows the service's refusal as it is. Values of the wrong kind stay a plain invalid request.
std::optional<std::string_view> profileLimitRefusal(const Json& body) {
    const auto member = [&](const char* key) -> const Json* {
        const auto it = body.find(key);
        return it == body.end() ? nullptr : &*it;
    };
    const auto longerThan = [](const Json* value, size_t max) {
        return value && value->is_string() && rules::characterCount(rules::trim(value->get_ref<const std::string&>())) > max;
    };
    if (longerThan(member("name"), kNameMax)) return "اسم الطبيب يجب ألا يزيد على 120 حرفاً.";
    if (const Json* phone = member("phone"); phone && phone->is_string()) {
        const size_t digits = rules::phoneDigits(phone->get_ref<const std::string&>()).size();
        if (digits < 6 || digits > 15) return "رقم التواصل يجب أن يتكون من 6 إلى 15 رقماً.";
    }
    if (const Json* experience = member("experience"); experience && experience->is_number()) {
        const double years = experience->get<double>();
        if (years < 0 || years > 80) return "سنوات الخبرة يجب أن تكون بين 0 و80.";
    }
    if (longerThan(member("bio"), kNoteMax)) return "النبذة يجب ألا تزيد على 2000 حرف.";
    return std::nullopt;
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
    if (r.has("bio")) change.bio = rules::trim(r.lines("bio", kNoteMax));
    if (r.has("consultationFee")) change.consultationFee = r.number("consultationFee", 0, 1e9);
    if (r.has("feeCurrency")) {
        change.feeCurrency = r.text("feeCurrency", 3);
        if (*change.feeCurrency != "SYP" && *change.feeCurrency != "USD") r.fail();
    }
    if (r.has("appointmentDuration"))
        change.appointmentDuration = int(std::lround(r.number("appointmentDuration", 5, 240)));
    if (r.failed()) return Refusal::InvalidRequest;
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
    if (!any) return Refusal::InvalidRequest;
    return change;
}

}  // namespace

Refusal profileRoleRefusal(const Json& body) {
    const bool profile = std::any_of(std::begin(kProfileMembers), std::end(kProfileMembers),
                                     [&](const char* key) { return body.contains(key); });
    if (body.contains("shifts") && !profile && !body.contains("clinics")) return Refusal::ShiftsDoctorOnly;
    return Refusal::ProfileDoctorOnly;
}

Reply Handlers::updateProfile(Ctx& c) {
    if (const auto limit = profileLimitRefusal(c.body))
        return {httpStatus(Refusal::InvalidRequest), {{"error", std::string(*limit)}}};
    auto change = readProfileChange(c.body);
    if (!change.ok()) return refusalReply(change.refusal());
    BodyReader r(c.body);
    change.value().shiftsChange = readChangeMark(r, *c.caller);
    // The id orders template lists: a save of the profile or the clinics alone has no use for one.
    if (r.failed() || (change.value().shiftsChange && !change.value().shifts)) return refusalReply(Refusal::InvalidRequest);
    return answer(store_.updateDoctorProfile(c.caller->doctorId, change.value()), views::doctor);
}

}  // namespace kelvora
