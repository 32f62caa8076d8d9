// Status changes, walk-ins and visitor suggestions.
#include "http/handlers.h"

#include <cmath>

#include "domain/appointments.h"
#include "domain/clock.h"
#include "domain/errors.h"
#include "domain/rules.h"
#include "http/input.h"
#include "http/reply.h"
#include "http/server.h"
#include "http/views.h"

namespace kelvora {
namespace {

constexpr int kSuggestionLimit = 8;

}  // namespace

Reply Handlers::appointmentStatus(Ctx& c) {
    const std::string raw = c.req.pathParameter;
    auto id = rules::parseId(std::string_view(raw));
    // A change queued offline for a walk-in that was itself still queued names the booking by
    // "pending-" and its request id; the walk-in is replayed first, so the booking exists by now.
    constexpr std::string_view pendingPrefix = "pending-";
    if (!id && raw.rfind(pendingPrefix, 0) == 0 && rules::isSafeToken(raw.substr(pendingPrefix.size()), 160))
        id = store_.appointmentForRequest(c.caller->doctorId, raw.substr(pendingPrefix.size()));
    if (!id) return refusalReply(Refusal::AppointmentNotFound);
    BodyReader r(c.body);
    const auto status = fromText<AppointmentStatus>(r.text("status", 20));
    const std::string note = rules::trim(r.lines("statusNote", kNoteMax));
    const auto change = readChangeMark(r, *c.caller);
    // The desk always explains a change; a missing or blank note is a broken request.
    if (r.failed() || !status || !isSettableStatus(*status) || note.empty()) return refusalReply(Refusal::InvalidRequest);
    return answer(store_.setAppointmentStatus(c.caller->doctorId, *id, *status, note, change), views::appointment);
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
    b.patientNotes = rules::trim(r.lines("patientNotes", kNoteMax, false));
    const std::string statusText = r.text("status", 20, false);
    const auto status = statusText.empty() ? AppointmentStatus::Confirmed : fromText<AppointmentStatus>(statusText);
    b.clientRequestId = r.text("clientRequestId", 160, false);
    if (r.has("walkIn") && !c.body.at("walkIn").is_boolean()) r.fail();
    if (r.failed() || b.patientName.empty() || !rules::isPhone(b.patientPhone) ||
        (!b.patientEmail.empty() && !rules::isEmail(b.patientEmail)) ||
        (b.patientGender != "" && b.patientGender != "male" && b.patientGender != "female") ||
        !clock::isDate(b.appointmentDate) || !clock::isTime(b.appointmentTime) ||
        !status || !isWalkInStart(*status) ||
        (!b.clientRequestId.empty() && !rules::isSafeToken(b.clientRequestId, 160)))
        return refusalReply(Refusal::InvalidRequest);
    if (!clinicId) return refusalReply(Refusal::ClinicNotFound);
    b.status = *status;
    b.clinicId = *clinicId;
    if (r.has("doctorId")) {
        const auto doctorId = rules::parseId(c.body.at("doctorId"));
        if (!doctorId || *doctorId != c.caller->doctorId) return refusalReply(Refusal::AppointmentDenied);
    }
    // Within a year of the clinic's day either way: a desk that was offline replays earlier
    // walk-ins later, and nothing is booked years ahead.
    const std::string today = clock::todayInClinic();
    if (b.appointmentDate < clock::addYears(today, -1) || b.appointmentDate > clock::addOneYear(today))
        return refusalReply(Refusal::InvalidRequest);
    b.fingerprint = walkInFingerprint(b);
    const WalkInLimits limits{today, config_.activeAppointmentLimit};
    auto result = store_.bookWalkIn(b, limits);
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(views::appointment(result.value().first), result.value().second.created ? 201 : 200);
}

Reply Handlers::patientSuggestions(Ctx& c) {
    const std::string raw = c.req.param("query");
    if (rules::characterCount(raw) > 100 || !rules::isCleanText(raw, false)) return refusalReply(Refusal::InvalidRequest);
    const std::string query = rules::trim(raw);
    if (query.size() < 2) return dataReply(Json::array());
    std::string digits = rules::phoneDigits(query);
    if (digits.size() < 2) digits.clear();
    return dataReply(views::suggestions(store_.patientSuggestions(c.caller->doctorId, query, digits, kSuggestionLimit)));
}

}  // namespace kelvora
