#pragma once
// The answers as the service built them before it wrote JSON text directly: document trees of
// nlohmann::json, dumped compactly. Kept as the measure the written answers must equal byte for byte.
#include <cmath>

#include "domain/types.h"

namespace kelvora::testing::reference {

inline std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace detail {
inline std::string lastVisitLabel(const std::string& date, const std::string& time) {
    return "آخر زيارة: " + date + " " + time;
}
inline Json optionalInt(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }
// Whole amounts read as whole numbers (25000, not 25000.0).
inline Json amount(double v) {
    if (std::floor(v) == v && std::fabs(v) < 9e15) return Json(int64_t(v));
    return Json(v);
}
}  // namespace detail
using namespace detail;

inline Json user(const User& u) {
    return {{"userId", u.uid}, {"uid", u.uid}, {"role", toText(u.role)}, {"name", u.name}, {"email", u.email}, {"phone", u.phone}};
}

inline Json staff(const Caller& c) {
    Json j = user(c.user);
    if (c.user.role != Role::Doctor && !c.doctorName.empty()) j["doctorName"] = c.doctorName;
    return j;
}

inline Json clinic(const Clinic& c) {
    Json j = c.extra.is_object() ? c.extra : Json::object();
    j["id"] = c.id;
    j["name"] = c.name;
    j["governorate"] = c.governorate;
    j["address"] = c.address;
    j["phone"] = c.phone;
    if (c.latitude) j["latitude"] = *c.latitude;
    if (c.longitude) j["longitude"] = *c.longitude;
    return j;
}

inline Json shift(const Shift& s) {
    Json j = s.extra.is_object() ? s.extra : Json::object();
    j["id"] = s.id;
    j["clinicId"] = s.clinicId;
    j["days"] = s.days;
    j["startTime"] = s.startTime;
    j["endTime"] = s.endTime;
    j["secretaries"] = s.secretaries;
    return j;
}

inline Json doctor(const DoctorProfile& d) {
    Json clinics = Json::array();
    for (const auto& c : d.clinics) clinics.push_back(clinic(c));
    Json shifts = Json::array();
    for (const auto& s : d.shifts) shifts.push_back(shift(s));
    return {{"id", d.id},
            {"uid", d.uid},
            {"userId", d.uid},
            {"name", d.name},
            {"phone", d.phone},
            {"email", d.email},
            {"specialtyId", d.specialtyId},
            {"specialty", d.specialty},
            {"experience", amount(d.experience)},
            {"gender", d.gender ? Json(*d.gender) : Json(nullptr)},
            {"bio", d.bio},
            {"consultationFee", amount(d.consultationFee)},
            {"feeCurrency", d.feeCurrency},
            {"appointmentDuration", d.appointmentDuration},
            {"publicationStatus", toText(d.publicationStatus)},
            {"clinics", std::move(clinics)},
            {"shifts", std::move(shifts)}};
}

inline Json metrics(const Metrics& m) {
    return {{"totalAppointments", m.totalAppointments},
            {"todayAppointments", m.todayAppointments},
            {"pendingAppointments", m.pendingAppointments},
            {"guestPendingAppointments", m.guestPendingAppointments}};
}

inline Json appointment(const Appointment& a) {
    // Built member by member: the busiest view (thousands per Workspace), and initializer lists
    // would copy every value once more.
    Json j(Json::value_t::object);
    auto& o = j.get_ref<Json::object_t&>();
    o.emplace("id", a.id);
    if (!a.clientRequestId.empty()) o.emplace("clientRequestId", a.clientRequestId);
    o.emplace("doctorId", a.doctorId);
    o.emplace("clinicId", a.clinicId);
    o.emplace("clinicName", a.clinicName);
    o.emplace("clinicAddress", a.clinicAddress);
    o.emplace("patientUid", a.patientUid);
    o.emplace("patientName", a.patientName);
    o.emplace("patientPhone", a.patientPhone);
    o.emplace("patientEmail", a.patientEmail);
    o.emplace("patientAge", optionalInt(a.patientAge));
    o.emplace("patientGender", a.patientGender);
    o.emplace("patientNotes", a.patientNotes);
    o.emplace("appointmentDate", a.appointmentDate);
    o.emplace("appointmentTime", a.appointmentTime);
    o.emplace("status", toText(a.status));
    o.emplace("statusNote", a.statusNote);
    o.emplace("walkIn", a.walkIn);
    o.emplace("isGuest", a.isGuest);
    o.emplace("createdAt", a.createdAt);
    o.emplace("updatedAt", a.updatedAt);
    return j;
}

inline Json workspace(const Workspace& w) {
    Json appointments = Json::array();
    appointments.get_ref<Json::array_t&>().reserve(w.appointments.size());
    for (const auto& a : w.appointments) appointments.push_back(appointment(a));
    // Moved in, not listed in braces: an initializer list would copy the whole appointment array.
    Json j(Json::value_t::object);
    auto& o = j.get_ref<Json::object_t&>();
    o.emplace("staff", staff(w.caller));
    o.emplace("doctor", doctor(w.doctor));
    o.emplace("metrics", metrics(w.metrics));
    o.emplace("appointments", std::move(appointments));
    return j;
}

inline Json suggestion(const Suggestion& s) {
    return {{"patientName", s.patientName},
            {"patientPhone", s.patientPhone},
            {"patientEmail", s.patientEmail},
            {"patientAge", optionalInt(s.patientAge)},
            {"patientGender", s.patientGender},
            {"patientNotes", s.patientNotes},
            {"lastAppointmentDate", s.lastAppointmentDate},
            {"lastAppointmentTime", s.lastAppointmentTime},
            {"lastVisitLabel", lastVisitLabel(s.lastAppointmentDate, s.lastAppointmentTime)}};
}

inline Json secretary(const SecretaryItem& s) {
    return {{"userId", s.userId}, {"name", s.name},     {"phone", s.phone},
            {"email", s.email},   {"status", toText(s.status)}, {"requestedAt", s.requestedAt}};
}

inline Json chat(const Chat& c) {
    return {{"id", std::to_string(c.id)},
            {"type", toText(c.type)},
            {"participantIds", c.participantIds},
            {"participantNames", c.participantNames},
            {"participantPhones", c.participantPhones},
            {"lastMessage", c.lastMessage},
            {"lastMessageAt", c.lastMessageAt ? Json(*c.lastMessageAt) : Json(nullptr)},
            {"createdAt", c.createdAt}};
}

inline Json message(const Message& m) {
    Json j = {{"id", std::to_string(m.id)},
              {"chatId", std::to_string(m.chatId)},
              {"authorId", m.authorId},
              {"text", m.text},
              {"createdAt", m.createdAt}};
    if (!m.clientMessageId.empty()) j["clientMessageId"] = m.clientMessageId;
    return j;
}

// A list of records, and a page of them as the public directory answers it.
template <class T, class F>
Json list(const std::vector<T>& items, F view) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(view(item));
    return out;
}

inline std::string answer(const Json& data) { return dump(Json{{"data", data}}); }

}  // namespace kelvora::testing::reference
