#include "http/views.h"

#include <cmath>

// Each record kind is written by one function; members in byte order of their keys, the order the
// client has always received them in.
namespace kelvora::views {
namespace {

// Whole amounts read as whole numbers (25000, not 25000.0).
void amount(JsonWriter& w, double v) {
    if (std::floor(v) == v && std::fabs(v) < 9e15) w.value(int64_t(v));
    else w.value(v);
}

void write(JsonWriter& w, const User& u, const std::string& doctorName = {}) {
    w.beginObject();
    if (!doctorName.empty()) w.member("doctorName", doctorName);
    w.member("email", u.email)
        .member("name", u.name)
        .member("phone", u.phone)
        .member("role", toText(u.role))
        .member("uid", u.uid)
        .member("userId", u.uid);
    w.endObject();
}

// The signed-in person; staff other than the doctor also see whom they work for.
void writeStaff(JsonWriter& w, const Caller& c) {
    write(w, c.user, c.user.role != Role::Doctor ? c.doctorName : std::string());
}

// Clinics and shift templates keep members the service does not know, so they stay documents:
// few per doctor, and the known members merge with the kept ones in key order.
Json clinicDocument(const Clinic& c) {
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

Json shiftDocument(const Shift& s) {
    Json j = s.extra.is_object() ? s.extra : Json::object();
    j["id"] = s.id;
    j["clinicId"] = s.clinicId;
    j["days"] = s.days;
    j["startTime"] = s.startTime;
    j["endTime"] = s.endTime;
    j["secretaries"] = s.secretaries;
    return j;
}

void write(JsonWriter& w, const DoctorProfile& d) {
    w.beginObject();
    w.member("appointmentDuration", d.appointmentDuration).member("bio", d.bio);
    w.key("clinics").beginArray();
    for (const auto& c : d.clinics) w.value(clinicDocument(c));
    w.endArray();
    w.key("consultationFee");
    amount(w, d.consultationFee);
    w.member("email", d.email);
    w.key("experience");
    amount(w, d.experience);
    w.member("feeCurrency", d.feeCurrency)
        .member("gender", d.gender)
        .member("id", d.id)
        .member("name", d.name)
        .member("phone", d.phone)
        .member("publicationStatus", toText(d.publicationStatus));
    w.key("shifts").beginArray();
    for (const auto& s : d.shifts) w.value(shiftDocument(s));
    w.endArray();
    w.member("specialty", d.specialty)
        .member("specialtyId", d.specialtyId)
        .member("uid", d.uid)
        .member("userId", d.uid);
    w.endObject();
}

void write(JsonWriter& w, const Metrics& m) {
    w.beginObject()
        .member("guestPendingAppointments", m.guestPendingAppointments)
        .member("pendingAppointments", m.pendingAppointments)
        .member("todayAppointments", m.todayAppointments)
        .member("totalAppointments", m.totalAppointments)
        .endObject();
}

void write(JsonWriter& w, const Appointment& a) {
    w.beginObject().member("appointmentDate", a.appointmentDate).member("appointmentTime", a.appointmentTime);
    if (!a.clientRequestId.empty()) w.member("clientRequestId", a.clientRequestId);
    w.member("clinicAddress", a.clinicAddress)
        .member("clinicId", a.clinicId)
        .member("clinicName", a.clinicName)
        .member("createdAt", a.createdAt)
        .member("doctorId", a.doctorId)
        .member("id", a.id)
        .member("isGuest", a.isGuest)
        .member("patientAge", a.patientAge)
        .member("patientEmail", a.patientEmail)
        .member("patientGender", a.patientGender)
        .member("patientName", a.patientName)
        .member("patientNotes", a.patientNotes)
        .member("patientPhone", a.patientPhone)
        .member("patientUid", a.patientUid)
        .member("status", toText(a.status))
        .member("statusNote", a.statusNote)
        .member("updatedAt", a.updatedAt)
        .member("walkIn", a.walkIn)
        .endObject();
}

void write(JsonWriter& w, const Workspace& ws) {
    w.beginObject();
    w.key("appointments").beginArray();
    for (const auto& a : ws.appointments) write(w, a);
    w.endArray();
    w.key("doctor");
    write(w, ws.doctor);
    w.key("metrics");
    write(w, ws.metrics);
    w.key("staff");
    writeStaff(w, ws.caller);
    w.endObject();
}

void write(JsonWriter& w, const Suggestion& s) {
    w.beginObject()
        .member("lastAppointmentDate", s.lastAppointmentDate)
        .member("lastAppointmentTime", s.lastAppointmentTime)
        .member("lastVisitLabel", "آخر زيارة: " + s.lastAppointmentDate + " " + s.lastAppointmentTime)
        .member("patientAge", s.patientAge)
        .member("patientEmail", s.patientEmail)
        .member("patientGender", s.patientGender)
        .member("patientName", s.patientName)
        .member("patientNotes", s.patientNotes)
        .member("patientPhone", s.patientPhone)
        .endObject();
}

void write(JsonWriter& w, const SecretaryItem& s) {
    w.beginObject()
        .member("email", s.email)
        .member("name", s.name)
        .member("phone", s.phone)
        .member("requestedAt", s.requestedAt)
        .member("status", toText(s.status))
        .member("userId", s.userId)
        .endObject();
}

void write(JsonWriter& w, const Chat& c) {
    w.beginObject()
        .member("createdAt", c.createdAt)
        .member("id", std::to_string(c.id))
        .member("lastMessage", c.lastMessage)
        .member("lastMessageAt", c.lastMessageAt);
    w.key("participantIds").beginArray();
    for (const auto& id : c.participantIds) w.value(id);
    w.endArray();
    w.key("participantNames").beginObject();
    for (const auto& [uid, name] : c.participantNames) w.member(uid, name);  // a std::map: in key order
    w.endObject();
    w.key("participantPhones").beginObject();
    for (const auto& [uid, phone] : c.participantPhones) w.member(uid, phone);
    w.endObject();
    w.member("type", toText(c.type)).endObject();
}

void write(JsonWriter& w, const Message& m) {
    w.beginObject().member("authorId", m.authorId).member("chatId", std::to_string(m.chatId));
    if (!m.clientMessageId.empty()) w.member("clientMessageId", m.clientMessageId);
    w.member("createdAt", m.createdAt).member("id", std::to_string(m.id)).member("text", m.text).endObject();
}

void write(JsonWriter& w, const Specialty& s) { w.beginObject().member("id", s.id).member("name", s.name).endObject(); }

void write(JsonWriter& w, const DoctorListItem& d) {
    w.beginObject().member("id", d.id).member("name", d.name).member("specialty", d.specialty).endObject();
}

template <class T>
JsonText one(const T& record) {
    JsonWriter w;
    write(w, record);
    return w.take();
}

template <class T>
JsonText listOf(const std::vector<T>& records) {
    JsonWriter w;
    w.beginArray();
    for (const auto& r : records) write(w, r);
    w.endArray();
    return w.take();
}

}  // namespace

JsonText user(const User& u) { return one(u); }
JsonText doctor(const DoctorProfile& d) { return one(d); }
JsonText appointment(const Appointment& a) { return one(a); }
JsonText workspace(const Workspace& ws) {
    JsonWriter w;
    w.reserve(ws.appointments.size() * 512 + 8192);  // an appointment takes about 450 bytes
    write(w, ws);
    return w.take();
}
JsonText suggestions(const std::vector<Suggestion>& list) { return listOf(list); }
JsonText secretary(const SecretaryItem& s) { return one(s); }
JsonText secretaries(const std::vector<SecretaryItem>& list) { return listOf(list); }
JsonText chat(const Chat& c) { return one(c); }
JsonText chats(const std::vector<Chat>& list) { return listOf(list); }
JsonText message(const Message& m) { return one(m); }
JsonText messages(const std::vector<Message>& list) { return listOf(list); }
JsonText specialties(const std::vector<Specialty>& list) { return listOf(list); }
JsonText doctors(const std::vector<DoctorListItem>& list) { return listOf(list); }

}  // namespace kelvora::views
