// Bookings: status changes, walk-ins, visitor suggestions, the export range.
#include "store/postgres/store.h"

#include "domain/appointments.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "domain/rules.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::kAppointmentSelect;
using pg::keyOrNull;
using pg::readAppointment;
using pg::storedValue;

std::optional<Appointment> PostgresStore::loadAppointment(Connection& db, int64_t id) {
    Rows q = db.query(std::string(kAppointmentSelect) + "WHERE a.id = $1", id);
    if (!q.step()) return std::nullopt;
    return readAppointment(q);
}

bool PostgresStore::slotTaken(Connection& db, int64_t doctorId, const std::string& date, const std::string& time,
                              int64_t exceptId) {
    Rows q = db.query("SELECT status FROM appointments WHERE doctor_id = $1 AND appointment_date = $2"
                      " AND appointment_time = $3 AND id <> $4",
                      doctorId, date, time, exceptId);
    while (q.step())
        if (holdsSlot(storedValue<AppointmentStatus>(q.text(0)))) return true;
    return false;
}

Result<Appointment> PostgresStore::setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                                        const std::string& note,
                                                        const std::optional<ChangeMark>& change) {
    return write([&](Connection& db) -> Result<Appointment> {
        auto current = loadAppointment(db, appointmentId);
        if (!current) return Refusal::AppointmentNotFound;
        if (!ownsAppointment(doctorId, *current)) return Refusal::AppointmentDenied;
        const std::string record = appointmentStatusRecord(appointmentId);
        if (change && newerChangeApplied(db, doctorId, record, *change)) return *current;
        if (takesSlotAgain(current->status, status) &&
            slotTaken(db, doctorId, current->appointmentDate, current->appointmentTime, appointmentId))
            return Refusal::SlotTaken;
        db.query("UPDATE appointments SET status = $1, status_note = $2, updated_at = $3 WHERE id = $4", toText(status),
                 note, clock::nowIso(), appointmentId);
        if (change) keepAppliedChange(db, doctorId, record, *change);
        touchWorkspace(db, doctorId);
        return *loadAppointment(db, appointmentId);
    });
}

std::optional<int64_t> PostgresStore::appointmentForRequest(int64_t doctorId, const std::string& clientRequestId) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT id FROM appointments WHERE doctor_id = $1 AND client_request_id = $2", doctorId,
                      clientRequestId);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

int64_t PostgresStore::insertAppointment(Connection& db, const NewAppointment& b) {
    const std::string now = clock::nowIso();
    Rows q = db.query(
        "INSERT INTO appointments (doctor_id, clinic_id, patient_user_id, patient_name, patient_phone,"
        " patient_phone_key, patient_email, patient_age, patient_gender, patient_notes, appointment_date,"
        " appointment_time, status, status_note, walk_in, client_request_id, request_fingerprint, created_by,"
        " created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17,"
        " $18, $19, $19) RETURNING id",
        b.doctorId, b.clinicId, b.patientUserId ? pg::param(b.patientUserId) : std::nullopt, b.patientName,
        b.patientPhone, rules::phoneDigits(b.patientPhone), b.patientEmail, b.patientAge, b.patientGender,
        b.patientNotes, b.appointmentDate, b.appointmentTime, toText(b.status), b.statusNote, b.walkIn,
        keyOrNull(b.clientRequestId), b.fingerprint, b.createdBy ? pg::param(b.createdBy) : std::nullopt, now);
    q.step();
    return q.integer(0);
}

Result<std::pair<Appointment, Created>> PostgresStore::bookWalkIn(const NewAppointment& b, const WalkInLimits& limits) {
    // Two services booking at once both pass these checks on their own snapshots; the unique keys
    // on the request id and the slot (or PostgreSQL's serializable check for the active limit)
    // stop the later one, whose booking then runs again and answers from the stored rows.
    return write([&](Connection& db) -> Result<std::pair<Appointment, Created>> {
        if (!b.clientRequestId.empty()) {
            Rows earlier = db.query(
                "SELECT id, request_fingerprint FROM appointments WHERE doctor_id = $1 AND client_request_id = $2",
                b.doctorId, b.clientRequestId);
            if (earlier.step()) {
                if (!isReplay(earlier.text(1), b.fingerprint)) return Refusal::RequestIdReused;
                return std::make_pair(*loadAppointment(db, earlier.integer(0)), Created{false});
            }
        }
        if (!db.query("SELECT 1 FROM clinics WHERE id = $1 AND doctor_id = $2", b.clinicId, b.doctorId).step())
            return Refusal::ClinicNotFound;
        if (holdsSlot(b.status) && slotTaken(db, b.doctorId, b.appointmentDate, b.appointmentTime, 0))
            return Refusal::SlotTaken;
        const std::string phoneKey = rules::phoneDigits(b.patientPhone);
        if (!phoneKey.empty()) {
            Rows bookings = db.query(
                "SELECT status, appointment_date FROM appointments WHERE clinic_id = $1 AND patient_phone_key = $2",
                b.clinicId, phoneKey);
            int64_t active = 0;
            while (bookings.step())
                if (countsAsActive(storedValue<AppointmentStatus>(bookings.text(0)), bookings.text(1), limits.today))
                    ++active;
            if (!withinActiveLimit(active, limits)) return Refusal::TooManyActive;
        }
        const int64_t id = insertAppointment(db, b);
        touchWorkspace(db, b.doctorId);
        return std::make_pair(*loadAppointment(db, id), Created{true});
    });
}

Result<Appointment> PostgresStore::createAppointment(const NewAppointment& b) {
    return write([&](Connection& db) -> Result<Appointment> {
        if (!db.query("SELECT 1 FROM clinics WHERE id = $1 AND doctor_id = $2", b.clinicId, b.doctorId).step())
            return Refusal::ClinicNotFound;
        if (holdsSlot(b.status) && slotTaken(db, b.doctorId, b.appointmentDate, b.appointmentTime, 0))
            return Refusal::SlotTaken;
        const int64_t id = insertAppointment(db, b);
        touchWorkspace(db, b.doctorId);
        return *loadAppointment(db, id);
    });
}

std::vector<Suggestion> PostgresStore::patientSuggestions(int64_t doctorId, const std::string& nameQuery,
                                                          const std::string& digitsQuery, int limit) {
    auto c = pool_.acquire();
    // One row per visitor (by phone digits, else by name): the newest of their walk-in visits.
    // ILIKE, because the SQLite store's LIKE ignores the case of Latin letters too.
    Rows q = c->query(
        "WITH matches AS (SELECT a.*, ROW_NUMBER() OVER (PARTITION BY CASE WHEN a.patient_phone_key <> ''"
        "   THEN a.patient_phone_key ELSE 'name:' || a.patient_name END"
        "   ORDER BY a.appointment_date DESC, a.appointment_time DESC, a.id DESC) AS rn"
        "  FROM appointments a WHERE a.doctor_id = $1 AND a.walk_in"
        "  AND (($2 <> '' AND a.patient_phone_key LIKE $3 ESCAPE '\\')"
        "    OR ($4 <> '' AND a.patient_name ILIKE $5 ESCAPE '\\')))"
        " SELECT patient_name, patient_phone, patient_email, patient_age, patient_gender, patient_notes,"
        "  appointment_date, appointment_time FROM matches WHERE rn = 1"
        " ORDER BY appointment_date DESC, appointment_time DESC, id DESC LIMIT $6",
        doctorId, digitsQuery, "%" + rules::escapeLike(digitsQuery) + "%", nameQuery,
        "%" + rules::escapeLike(nameQuery) + "%", limit);
    std::vector<Suggestion> out;
    while (q.step()) out.push_back(rows::readSuggestion(q));
    return out;
}

std::vector<Appointment> PostgresStore::appointmentsBetween(int64_t doctorId, const std::string& from,
                                                            const std::string& to) {
    auto c = pool_.acquire();
    Rows q = c->query(std::string(kAppointmentSelect) +
                          "WHERE a.doctor_id = $1 AND a.appointment_date BETWEEN $2 AND $3"
                          " ORDER BY a.appointment_date, a.appointment_time, a.id",
                      doctorId, from, to);
    std::vector<Appointment> out;
    while (q.step()) out.push_back(readAppointment(q));
    return out;
}

}  // namespace kelvora
