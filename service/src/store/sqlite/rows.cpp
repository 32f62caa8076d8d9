#include "store/sqlite/rows.h"

namespace kelvora::sql {

User readUser(const Statement& q, int at) {
    User u;
    u.id = q.integer(at);
    u.uid = q.text(at + 1);
    u.role = storedValue<Role>(q.text(at + 2));
    u.name = q.text(at + 3);
    u.email = q.text(at + 4);
    u.phone = q.text(at + 5);
    u.passwordHash = q.text(at + 6);
    u.disabled = q.integer(at + 7) != 0;
    return u;
}

Appointment readAppointment(const Statement& q) {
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
    a.walkIn = q.integer(17) != 0;
    a.isGuest = q.integer(18) != 0;
    a.createdAt = q.text(19);
    a.updatedAt = q.text(20);
    return a;
}

Json parseStoredJson(const std::string& text, Json fallback) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? fallback : j;
}

std::optional<std::string> keyOrNull(const std::string& key) {
    return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

}  // namespace kelvora::sql
