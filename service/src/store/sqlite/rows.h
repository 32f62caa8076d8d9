#pragma once
// What the area files of the SQLite store share: column lists, row readers, small conversions.
#include <mutex>
#include <optional>
#include <string>

#include "domain/types.h"
#include "store/sqlite/sql.h"

namespace kelvora::sql {

using Lock = std::lock_guard<std::mutex>;

// The columns of `users u` in the order readUser reads them.
inline constexpr const char* kUserColumns = "u.id, u.uid, u.role, u.name, u.email, u.phone, u.password_hash, u.disabled";

// SELECT ... FROM appointments a ..., followed by a WHERE; read by readAppointment.
inline constexpr const char* kAppointmentSelect =
    "SELECT a.id, COALESCE(a.client_request_id, ''), a.doctor_id, a.clinic_id, c.name, c.address, COALESCE(p.uid, ''),"
    " a.patient_name, a.patient_phone, a.patient_email, a.patient_age, a.patient_gender, a.patient_notes,"
    " a.appointment_date, a.appointment_time, a.status, a.status_note, a.walk_in, a.patient_user_id IS NULL,"
    " a.created_at, a.updated_at"
    " FROM appointments a JOIN clinics c ON c.id = a.clinic_id LEFT JOIN users p ON p.id = a.patient_user_id ";

// A stored role or status. A text this service never writes means the file was edited by other hands.
template <class E>
E storedValue(const std::string& text) {
    if (const auto value = fromText<E>(text)) return *value;
    throw Error("unexpected value in the database: " + text, 0);
}

User readUser(const Statement& q, int at = 0);
Appointment readAppointment(const Statement& q);
Json parseStoredJson(const std::string& text, Json fallback);
std::optional<std::string> keyOrNull(const std::string& key);  // empty keys are stored as NULL

}  // namespace kelvora::sql
