// Bookings: status changes, walk-ins, visitor suggestions, the export range.
#include "domain/appointments.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "domain/rules.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

namespace {

// Whether an appointment other than `exceptId` holds the slot.
bool slotTaken(db::Database& db, int64_t doctorId, const std::string& date, const std::string& time,
               int64_t exceptId) {
    db::Rows q = db.query("SELECT status FROM appointments WHERE doctor_id = ? AND appointment_date = ?"
                          " AND appointment_time = ? AND id <> ?",
                          doctorId, date, time, exceptId);
    while (q.step())
        if (holdsSlot(rows::storedValue<AppointmentStatus>(q.text(0)))) return true;
    return false;
}

// Whether the booking may be made: its clinic is the doctor's, its slot is free, and the visitor
// has no more active bookings at the clinic than the limits allow.
Result<Done> mayBook(db::Database& db, const NewAppointment& b, const std::optional<WalkInLimits>& limits) {
    if (!db.query("SELECT 1 FROM clinics WHERE id = ? AND doctor_id = ?", b.clinicId, b.doctorId).step())
        return Refusal::ClinicNotFound;
    if (holdsSlot(b.status) && slotTaken(db, b.doctorId, b.appointmentDate, b.appointmentTime, 0))
        return Refusal::SlotTaken;
    const std::string phoneKey = rules::phoneDigits(b.patientPhone);
    if (limits && !phoneKey.empty()) {
        db::Rows bookings = db.query(
            "SELECT status, appointment_date FROM appointments WHERE clinic_id = ? AND patient_phone_key = ?",
            b.clinicId, phoneKey);
        int64_t active = 0;
        while (bookings.step())
            if (countsAsActive(rows::storedValue<AppointmentStatus>(bookings.text(0)), bookings.text(1), limits->today))
                ++active;
        if (!withinActiveLimit(active, *limits)) return Refusal::TooManyActive;
    }
    return Done{};
}

}  // namespace

std::optional<Appointment> SqlStore::loadAppointment(Database& db, int64_t id) {
    db::Rows q = db.query(std::string(rows::kAppointmentSelect) + "WHERE a.id = ?", id);
    if (!q.step()) return std::nullopt;
    return rows::readAppointment(q);
}

Result<Appointment> SqlStore::setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                                   const std::string& note, const std::optional<ChangeMark>& change) {
    return write([&](Database& db) -> Result<Appointment> {
        auto current = loadAppointment(db, appointmentId);
        if (!current) return Refusal::AppointmentNotFound;
        if (!ownsAppointment(doctorId, *current)) return Refusal::AppointmentDenied;
        const std::string record = appointmentStatusRecord(appointmentId);
        if (change && newerChangeApplied(db, doctorId, record, *change)) return *current;
        if (takesSlotAgain(current->status, status) &&
            slotTaken(db, doctorId, current->appointmentDate, current->appointmentTime, appointmentId))
            return Refusal::SlotTaken;
        db.run("UPDATE appointments SET status = ?, status_note = ?, updated_at = ? WHERE id = ?", toText(status), note,
               clock::nowIso(), appointmentId);
        if (change) keepAppliedChange(db, doctorId, record, *change);
        touchWorkspace(db, doctorId);
        return *loadAppointment(db, appointmentId);
    });
}

std::optional<int64_t> SqlStore::appointmentForRequest(int64_t doctorId, const std::string& clientRequestId) {
    return read([&](Database& db) -> std::optional<int64_t> {
        db::Rows q = db.query("SELECT id FROM appointments WHERE doctor_id = ? AND client_request_id = ?", doctorId,
                              clientRequestId);
        if (!q.step()) return std::nullopt;
        return q.integer(0);
    });
}

int64_t SqlStore::insertAppointment(Database& db, const NewAppointment& b) {
    const std::string now = clock::nowIso();
    db::Rows q = db.query(
        "INSERT INTO appointments (doctor_id, clinic_id, patient_user_id, patient_name, patient_phone,"
        " patient_phone_key, patient_email, patient_age, patient_gender, patient_notes, appointment_date,"
        " appointment_time, status, status_note, walk_in, client_request_id, request_fingerprint, created_by,"
        " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
        b.doctorId, b.clinicId, b.patientUserId ? db::value(b.patientUserId) : db::Value(), b.patientName,
        b.patientPhone, rules::phoneDigits(b.patientPhone), b.patientEmail, b.patientAge, b.patientGender,
        b.patientNotes, b.appointmentDate, b.appointmentTime, toText(b.status), b.statusNote, b.walkIn,
        rows::keyOrNull(b.clientRequestId), b.fingerprint, b.createdBy ? db::value(b.createdBy) : db::Value(), now, now);
    q.step();
    return q.integer(0);
}

Result<std::pair<Appointment, Created>> SqlStore::bookWalkIn(const NewAppointment& b, const WalkInLimits& limits) {
    // Two services booking at once both pass these checks on their own snapshots; on PostgreSQL
    // the unique keys on the request id and the slot (or its serializable check for the active
    // limit) stop the later one, whose booking then runs again and answers from the stored rows.
    return write([&](Database& db) -> Result<std::pair<Appointment, Created>> {
        if (!b.clientRequestId.empty()) {
            db::Rows earlier = db.query(
                "SELECT id, request_fingerprint FROM appointments WHERE doctor_id = ? AND client_request_id = ?",
                b.doctorId, b.clientRequestId);
            if (earlier.step()) {
                if (!isReplay(earlier.text(1), b.fingerprint)) return Refusal::RequestIdReused;
                return std::make_pair(*loadAppointment(db, earlier.integer(0)), Created{false});
            }
        }
        if (auto allowed = mayBook(db, b, limits); !allowed.ok()) return allowed.refusal();
        const int64_t id = insertAppointment(db, b);
        touchWorkspace(db, b.doctorId);
        return std::make_pair(*loadAppointment(db, id), Created{true});
    });
}

Result<Appointment> SqlStore::createAppointment(const NewAppointment& b) {
    return write([&](Database& db) -> Result<Appointment> {
        if (auto allowed = mayBook(db, b, std::nullopt); !allowed.ok()) return allowed.refusal();
        const int64_t id = insertAppointment(db, b);
        touchWorkspace(db, b.doctorId);
        return *loadAppointment(db, id);
    });
}

std::vector<Suggestion> SqlStore::patientSuggestions(int64_t doctorId, const std::string& nameQuery,
                                                     const std::string& digitsQuery, int limit) {
    return read([&](Database& db) {
        // One row per visitor (by phone digits, else by name): the newest of their walk-in visits;
        // names matched whatever the case of their Latin letters.
        db::Rows q = db.query(
            std::string("WITH matches AS (SELECT a.*, ROW_NUMBER() OVER (PARTITION BY CASE WHEN a.patient_phone_key <> ''"
                        "   THEN a.patient_phone_key ELSE 'name:' || a.patient_name END"
                        "   ORDER BY a.appointment_date DESC, a.appointment_time DESC, a.id DESC) AS rn"
                        "  FROM appointments a WHERE a.doctor_id = ? AND a.walk_in"
                        "  AND ((? <> '' AND a.patient_phone_key LIKE ? ESCAPE '\\')"
                        "    OR (? <> '' AND a.patient_name ") +
                db.dialect().caseBlindLike +
                " ? ESCAPE '\\')))"
                " SELECT patient_name, patient_phone, patient_email, patient_age, patient_gender, patient_notes,"
                "  appointment_date, appointment_time FROM matches WHERE rn = 1"
                " ORDER BY appointment_date DESC, appointment_time DESC, id DESC LIMIT ?",
            doctorId, digitsQuery, "%" + rules::escapeLike(digitsQuery) + "%", nameQuery,
            "%" + rules::escapeLike(nameQuery) + "%", limit);
        std::vector<Suggestion> out;
        while (q.step()) out.push_back(rows::readSuggestion(q));
        return out;
    });
}

std::vector<Appointment> SqlStore::appointmentsBetween(int64_t doctorId, const std::string& from, const std::string& to) {
    return read([&](Database& db) {
        db::Rows q = db.query(std::string(rows::kAppointmentSelect) +
                                  "WHERE a.doctor_id = ? AND a.appointment_date BETWEEN ? AND ?"
                                  " ORDER BY a.appointment_date, a.appointment_time, a.id",
                              doctorId, from, to);
        std::vector<Appointment> out;
        while (q.step()) out.push_back(rows::readAppointment(q));
        return out;
    });
}

}  // namespace kelvora
