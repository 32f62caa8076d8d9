#pragma once
// The store's row readers and column lists: each reads the columns of one record from the rows
// of a statement (db::Rows), in the order the store selects them.
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/chats.h"
#include "domain/types.h"

namespace kelvora::rows {

// A fresh value for doctors.workspace_stamp (see Store::workspaceStamp).
std::string newWorkspaceStamp();

// The columns of `users u` in the order readUser reads them.
inline constexpr const char* kUserColumns = "u.id, u.uid, u.role, u.name, u.email, u.phone, u.password_hash, u.disabled";

// SELECT ... FROM appointments a ..., followed by a WHERE; read by readAppointment.
inline constexpr const char* kAppointmentSelect =
    "SELECT a.id, COALESCE(a.client_request_id, ''), a.doctor_id, a.clinic_id, c.name, c.address, COALESCE(p.uid, ''),"
    " a.patient_name, a.patient_phone, a.patient_email, a.patient_age, a.patient_gender, a.patient_notes,"
    " a.appointment_date, a.appointment_time, a.status, a.status_note, a.walk_in, a.patient_user_id IS NULL,"
    " a.created_at, a.updated_at"
    " FROM appointments a JOIN clinics c ON c.id = a.clinic_id LEFT JOIN users p ON p.id = a.patient_user_id ";

// A stored role or status. A text this service never writes means the data was edited by other hands.
template <class E>
E storedValue(const std::string& text) {
    if (const auto value = fromText<E>(text)) return *value;
    throw std::runtime_error("unexpected value in the database: " + text);
}

Json parseStoredJson(const std::string& text, Json fallback);
std::optional<std::string> keyOrNull(const std::string& key);  // empty keys are stored as NULL

// id, uid, role, name, email, phone, password_hash, disabled
template <class Row>
User readUser(const Row& q, int at = 0) {
    User u;
    u.id = q.integer(at);
    u.uid = q.text(at + 1);
    u.role = storedValue<Role>(q.text(at + 2));
    u.name = q.text(at + 3);
    u.email = q.text(at + 4);
    u.phone = q.text(at + 5);
    u.passwordHash = q.text(at + 6);
    u.disabled = q.flag(at + 7);
    return u;
}

// The user's columns, then the doctor they work for: id, uid and name ('' when there is none).
template <class Row>
Caller readCaller(const Row& q) {
    Caller c;
    c.user = readUser(q);
    c.doctorId = q.integer(8);
    c.doctorUid = q.text(9);
    c.doctorName = q.text(10);
    if (c.doctorUid.empty()) c.doctorId = 0;
    return c;
}

// The columns of the backends' appointment select, in this order.
template <class Row>
Appointment readAppointment(const Row& q) {
    Appointment a;
    a.id = q.integer(0);
    a.clientRequestId = q.text(1);
    a.doctorId = q.integer(2);
    a.clinicId = q.integer(3);
    a.clinicName = q.text(4);
    a.clinicAddress = q.text(5);
    a.patientUid = q.text(6);
    a.patientName = q.text(7);
    a.patientPhone = q.text(8);
    a.patientEmail = q.text(9);
    a.patientAge = q.optionalInt(10);
    a.patientGender = q.text(11);
    a.patientNotes = q.text(12);
    a.appointmentDate = q.text(13);
    a.appointmentTime = q.text(14);
    a.status = storedValue<AppointmentStatus>(q.text(15));
    a.statusNote = q.text(16);
    a.walkIn = q.flag(17);
    a.isGuest = q.flag(18);
    a.createdAt = q.text(19);
    a.updatedAt = q.text(20);
    return a;
}

// d.id, u.id, u.uid, u.name, u.phone, u.email, d.specialty_id, s.name, d.experience, d.gender,
// d.bio, d.consultation_fee, d.fee_currency, d.appointment_duration, d.publication_status
template <class Row>
DoctorProfile readDoctor(const Row& q) {
    DoctorProfile d;
    d.id = q.integer(0);
    d.userId = q.integer(1);
    d.uid = q.text(2);
    d.name = q.text(3);
    d.phone = q.text(4);
    d.email = q.text(5);
    d.specialtyId = q.integer(6);
    d.specialty = q.text(7);
    d.experience = q.real(8);
    d.gender = q.optionalText(9);
    d.bio = q.text(10);
    d.consultationFee = q.real(11);
    d.feeCurrency = q.text(12);
    d.appointmentDuration = int(q.integer(13));
    d.publicationStatus = storedValue<PublicationStatus>(q.text(14));
    return d;
}

// id, name, governorate, address, phone, latitude, longitude, extra
template <class Row>
Clinic readClinic(const Row& q) {
    Clinic c;
    c.id = q.integer(0);
    c.name = q.text(1);
    c.governorate = q.text(2);
    c.address = q.text(3);
    c.phone = q.text(4);
    c.latitude = q.optionalReal(5);
    c.longitude = q.optionalReal(6);
    c.extra = parseStoredJson(q.text(7), Json::object());
    return c;
}

// id, clinic_id, days, start_time, end_time, secretaries, extra
template <class Row>
Shift readShift(const Row& q) {
    Shift s;
    s.id = q.integer(0);
    s.clinicId = q.integer(1);
    const Json days = parseStoredJson(q.text(2), Json::array());
    for (const auto& day : days)
        if (day.is_string()) s.days.push_back(day.get<std::string>());
    s.startTime = q.text(3);
    s.endTime = q.text(4);
    s.secretaries = parseStoredJson(q.text(5), Json::array());
    s.extra = parseStoredJson(q.text(6), Json::object());
    return s;
}

// uid, name, phone, email, status, created_at
template <class Row>
SecretaryItem readSecretary(const Row& q) {
    return {q.text(0), q.text(1), q.text(2), q.text(3), storedValue<SecretaryStatus>(q.text(4)), q.text(5)};
}

// id, chat_id, author_uid, text, client_message_id or '', created_at
template <class Row>
Message readMessage(const Row& q) {
    return {q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.text(5)};
}

// patient_name, patient_phone, patient_email, patient_age, patient_gender, patient_notes,
// appointment_date, appointment_time
template <class Row>
Suggestion readSuggestion(const Row& q) {
    Suggestion s;
    s.patientName = q.text(0);
    s.patientPhone = q.text(1);
    s.patientEmail = q.text(2);
    s.patientAge = q.optionalInt(3);
    s.patientGender = q.text(4);
    s.patientNotes = q.text(5);
    s.lastAppointmentDate = q.text(6);
    s.lastAppointmentTime = q.text(7);
    return s;
}

// c.id, c.type, c.last_message, c.last_message_at, c.created_at, c.doctor_id, the doctor's uid and
// name, the patient's uid, name and phone ('' for support chats)
template <class Row>
Chat readChat(const Row& q, int64_t* doctorId) {
    Chat c;
    c.id = q.integer(0);
    c.type = storedValue<ChatType>(q.text(1));
    c.lastMessage = q.text(2);
    c.lastMessageAt = q.optionalText(3);
    c.createdAt = q.text(4);
    if (doctorId) *doctorId = q.integer(5);
    const std::string me = q.text(6);
    c.participantIds.push_back(me);
    c.participantNames[me] = q.text(7);
    if (c.type == ChatType::Support) {
        c.participantIds.emplace_back(kSupportUid);
        c.participantNames[std::string(kSupportUid)] = kSupportName;
    } else {
        const std::string patient = q.text(8);
        c.participantIds.push_back(patient);
        c.participantNames[patient] = q.text(9);
        c.participantPhones[patient] = q.text(10);
    }
    return c;
}

}  // namespace kelvora::rows
