// Bookings: status changes, walk-ins, visitor suggestions, the export range.
#include "store/sqlite/store.h"

#include "domain/appointments.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "domain/rules.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::readAppointment;
using sql::kAppointmentSelect;
using sql::keyOrNull;
using sql::storedValue;

std::optional<Appointment> SqliteStore::loadAppointment(int64_t id) {
    Statement q(db_, std::string(kAppointmentSelect) + "WHERE a.id = ?");
    q.with(id);
    if (!q.step()) return std::nullopt;
    return readAppointment(q);
}

bool SqliteStore::slotTaken(int64_t doctorId, const std::string& date, const std::string& time, int64_t exceptId) {
    Statement q(db_, "SELECT status FROM appointments WHERE doctor_id = ? AND appointment_date = ? AND appointment_time = ?"
                     " AND id <> ?");
    q.with(doctorId, date, time, exceptId);
    while (q.step())
        if (holdsSlot(storedValue<AppointmentStatus>(q.text(0)))) return true;
    return false;
}

Result<Appointment> SqliteStore::setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                                      const std::string& note,
                                                      const std::optional<ChangeMark>& change) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    auto current = loadAppointment(appointmentId);
    if (!current) return Refusal::AppointmentNotFound;
    if (!ownsAppointment(doctorId, *current)) return Refusal::AppointmentDenied;
    const std::string record = appointmentStatusRecord(appointmentId);
    if (change && newerChangeApplied(doctorId, record, *change)) return *current;
    if (takesSlotAgain(current->status, status) &&
        slotTaken(doctorId, current->appointmentDate, current->appointmentTime, appointmentId))
        return Refusal::SlotTaken;
    Statement q(db_, "UPDATE appointments SET status = ?, status_note = ?, updated_at = ? WHERE id = ?");
    q.with(toText(status), note, clock::nowIso(), appointmentId).run();
    if (change) keepAppliedChange(doctorId, record, *change);
    touchWorkspace(doctorId);
    tx.commit();
    return *loadAppointment(appointmentId);
}

std::optional<int64_t> SqliteStore::appointmentForRequest(int64_t doctorId, const std::string& clientRequestId) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT id FROM appointments WHERE doctor_id = ? AND client_request_id = ?");
    q.with(doctorId, clientRequestId);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

int64_t SqliteStore::insertAppointment(const NewAppointment& b) {
    const std::string now = clock::nowIso();
    Statement q(db_, "INSERT INTO appointments (doctor_id, clinic_id, patient_user_id, patient_name, patient_phone,"
                     " patient_phone_key, patient_email, patient_age, patient_gender, patient_notes, appointment_date,"
                     " appointment_time, status, status_note, walk_in, client_request_id, request_fingerprint, created_by,"
                     " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, b.doctorId).bind(2, b.clinicId);
    if (b.patientUserId) q.bind(3, b.patientUserId); else q.bind(3, std::nullopt);
    q.bind(4, b.patientName).bind(5, b.patientPhone).bind(6, rules::phoneDigits(b.patientPhone));
    q.bind(7, b.patientEmail).bind(8, b.patientAge).bind(9, b.patientGender).bind(10, b.patientNotes);
    q.bind(11, b.appointmentDate).bind(12, b.appointmentTime).bind(13, toText(b.status)).bind(14, b.statusNote);
    q.bind(15, b.walkIn).bind(16, keyOrNull(b.clientRequestId)).bind(17, b.fingerprint);
    if (b.createdBy) q.bind(18, b.createdBy); else q.bind(18, std::nullopt);
    q.bind(19, now).bind(20, now);
    q.run();
    return db_.lastInsertId();
}

Result<std::pair<Appointment, Created>> SqliteStore::bookWalkIn(const NewAppointment& b, const WalkInLimits& limits) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    if (!b.clientRequestId.empty()) {
        Statement earlier(db_, "SELECT id, request_fingerprint FROM appointments WHERE doctor_id = ? AND client_request_id = ?");
        earlier.with(b.doctorId, b.clientRequestId);
        if (earlier.step()) {
            if (!isReplay(earlier.text(1), b.fingerprint)) return Refusal::RequestIdReused;
            return std::make_pair(*loadAppointment(earlier.integer(0)), Created{false});
        }
    }
    Statement clinic(db_, "SELECT 1 FROM clinics WHERE id = ? AND doctor_id = ?");
    clinic.with(b.clinicId, b.doctorId);
    if (!clinic.step()) return Refusal::ClinicNotFound;
    if (holdsSlot(b.status) && slotTaken(b.doctorId, b.appointmentDate, b.appointmentTime, 0)) return Refusal::SlotTaken;
    const std::string phoneKey = rules::phoneDigits(b.patientPhone);
    if (!phoneKey.empty()) {
        Statement bookings(db_, "SELECT status, appointment_date FROM appointments WHERE clinic_id = ? AND patient_phone_key = ?");
        bookings.with(b.clinicId, phoneKey);
        int64_t active = 0;
        while (bookings.step())
            if (countsAsActive(storedValue<AppointmentStatus>(bookings.text(0)), bookings.text(1), limits.today)) ++active;
        if (!withinActiveLimit(active, limits)) return Refusal::TooManyActive;
    }
    const int64_t id = insertAppointment(b);
    touchWorkspace(b.doctorId);
    tx.commit();
    return std::make_pair(*loadAppointment(id), Created{true});
}

Result<Appointment> SqliteStore::createAppointment(const NewAppointment& b) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement clinic(db_, "SELECT 1 FROM clinics WHERE id = ? AND doctor_id = ?");
    clinic.with(b.clinicId, b.doctorId);
    if (!clinic.step()) return Refusal::ClinicNotFound;
    if (holdsSlot(b.status) && slotTaken(b.doctorId, b.appointmentDate, b.appointmentTime, 0))
        return Refusal::SlotTaken;
    const int64_t id = insertAppointment(b);
    touchWorkspace(b.doctorId);
    tx.commit();
    return *loadAppointment(id);
}

std::vector<Suggestion> SqliteStore::patientSuggestions(int64_t doctorId, const std::string& nameQuery,
                                                        const std::string& digitsQuery, int limit) {
    Lock lock(mutex_);
    // One row per visitor (by phone digits, else by name): the newest of their walk-in visits.
    Statement q(db_,
                "WITH matches AS (SELECT a.*, ROW_NUMBER() OVER (PARTITION BY CASE WHEN a.patient_phone_key <> ''"
                "   THEN a.patient_phone_key ELSE 'name:' || a.patient_name END"
                "   ORDER BY a.appointment_date DESC, a.appointment_time DESC, a.id DESC) AS rn"
                "  FROM appointments a WHERE a.doctor_id = ? AND a.walk_in = 1"
                "  AND ((? <> '' AND a.patient_phone_key LIKE ? ESCAPE '\\')"
                "    OR (? <> '' AND a.patient_name LIKE ? ESCAPE '\\')))"
                " SELECT patient_name, patient_phone, patient_email, patient_age, patient_gender, patient_notes,"
                "  appointment_date, appointment_time FROM matches WHERE rn = 1"
                " ORDER BY appointment_date DESC, appointment_time DESC, id DESC LIMIT ?");
    const std::string digitsPattern = "%" + rules::escapeLike(digitsQuery) + "%";
    const std::string namePattern = "%" + rules::escapeLike(nameQuery) + "%";
    q.with(doctorId, digitsQuery, digitsPattern, nameQuery, namePattern, limit);
    std::vector<Suggestion> out;
    while (q.step()) out.push_back(rows::readSuggestion(q));
    return out;
}

std::vector<Appointment> SqliteStore::appointmentsBetween(int64_t doctorId, const std::string& from, const std::string& to) {
    Lock lock(mutex_);
    Statement q(db_, std::string(kAppointmentSelect) +
                         "WHERE a.doctor_id = ? AND a.appointment_date BETWEEN ? AND ?"
                         " ORDER BY a.appointment_date, a.appointment_time, a.id");
    q.with(doctorId, from, to);
    std::vector<Appointment> out;
    while (q.step()) out.push_back(readAppointment(q));
    return out;
}

}  // namespace kelvora
