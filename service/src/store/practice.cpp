// The doctor's profile, clinics and weekly templates.
#include <set>

#include "domain/practice.h"
#include "domain/rules.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

namespace {

std::set<int64_t> idsOf(db::Rows q) {
    std::set<int64_t> out;
    while (q.step()) out.insert(q.integer(0));
    return out;
}

// The profile's own fields, each written when the change names it; a phone another account uses is refused.
Result<Done> writeProfileFields(db::Database& db, int64_t doctorId, int64_t userId, const ProfileChange& change) {
    if (change.name) db.run("UPDATE users SET name = ? WHERE id = ?", *change.name, userId);
    if (change.phone) {
        const std::string key = rules::phoneKey(*change.phone);
        if (!key.empty() && db.query("SELECT 1 FROM users WHERE phone_key = ? AND id <> ?", key, userId).step())
            return Refusal::ValueInUse;
        db.run("UPDATE users SET phone = ?, phone_key = ? WHERE id = ?", *change.phone, rows::keyOrNull(key), userId);
    }
    if (change.experience) db.run("UPDATE doctors SET experience = ? WHERE id = ?", *change.experience, doctorId);
    if (change.gender) db.run("UPDATE doctors SET gender = ? WHERE id = ?", *change.gender, doctorId);
    if (change.bio) db.run("UPDATE doctors SET bio = ? WHERE id = ?", *change.bio, doctorId);
    if (change.consultationFee)
        db.run("UPDATE doctors SET consultation_fee = ? WHERE id = ?", *change.consultationFee, doctorId);
    if (change.feeCurrency) db.run("UPDATE doctors SET fee_currency = ? WHERE id = ?", *change.feeCurrency, doctorId);
    if (change.appointmentDuration)
        db.run("UPDATE doctors SET appointment_duration = ? WHERE id = ?", *change.appointmentDuration, doctorId);
    return Done{};
}

// The clinics become `clinics`, in that order: a clinic left out is removed unless it has
// appointments, and with it its templates; one without an id is added.
Result<Done> replaceClinics(db::Database& db, int64_t doctorId, const std::vector<Clinic>& clinics) {
    const std::set<int64_t> existing = idsOf(db.query("SELECT id FROM clinics WHERE doctor_id = ?", doctorId));
    std::set<int64_t> kept;
    for (const auto& c : clinics) {
        if (c.id && !existing.count(c.id)) return Refusal::ClinicNotFound;
        if (c.id) kept.insert(c.id);
    }
    for (int64_t gone : existing) {
        if (kept.count(gone)) continue;
        db::Rows used = db.query("SELECT COUNT(*) FROM appointments WHERE clinic_id = ?", gone);
        if (used.step() && !mayRemoveClinic(used.integer(0))) return Refusal::ClinicHasAppointments;
        // A template for a clinic that no longer exists would open slots nowhere.
        db.run("DELETE FROM shifts WHERE clinic_id = ?", gone);
        db.run("DELETE FROM clinics WHERE id = ?", gone);
    }
    int position = 0;
    for (const auto& c : clinics) {
        const std::string extra = c.extra.dump();
        if (c.id)
            db.run("UPDATE clinics SET position = ?, name = ?, governorate = ?, address = ?, phone = ?,"
                   " latitude = ?, longitude = ?, extra = ? WHERE id = ?",
                   position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude, extra, c.id);
        else
            db.run("INSERT INTO clinics (doctor_id, position, name, governorate, address, phone, latitude,"
                   " longitude, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   doctorId, position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude, extra);
        ++position;
    }
    return Done{};
}

// The weekly templates become `shifts`, in that order, each at one of the doctor's clinics. A
// template the client made earlier is known by its client id.
Result<Done> replaceShifts(db::Database& db, int64_t doctorId, std::vector<Shift> incoming) {
    const std::set<int64_t> clinics = idsOf(db.query("SELECT id FROM clinics WHERE doctor_id = ?", doctorId));
    const std::set<int64_t> existing = idsOf(db.query("SELECT id FROM shifts WHERE doctor_id = ?", doctorId));
    std::set<int64_t> kept;
    for (auto& s : incoming) {
        if (!clinics.count(s.clinicId)) return Refusal::ShiftClinicNotFound;
        if (!s.id && !s.clientId.empty()) {
            db::Rows known = db.query("SELECT id FROM shifts WHERE doctor_id = ? AND client_id = ?", doctorId, s.clientId);
            if (known.step()) s.id = known.integer(0);
        }
        if (s.id && existing.count(s.id)) kept.insert(s.id);
    }
    for (int64_t gone : existing)
        if (!kept.count(gone)) db.run("DELETE FROM shifts WHERE id = ?", gone);
    int position = 0;
    for (const auto& s : incoming) {
        const std::string days = Json(s.days).dump();
        const std::string secretaries = s.secretaries.dump();
        const std::string extra = s.extra.dump();
        if (s.id && existing.count(s.id))
            db.run("UPDATE shifts SET position = ?, clinic_id = ?, days = ?, start_time = ?, end_time = ?,"
                   " secretaries = ?, extra = ? WHERE id = ?",
                   position, s.clinicId, days, s.startTime, s.endTime, secretaries, extra, s.id);
        else
            // Ids made by the client for templates not yet accepted are replaced by the store's own.
            db.run("INSERT INTO shifts (doctor_id, clinic_id, position, days, start_time, end_time,"
                   " secretaries, extra, client_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   doctorId, s.clinicId, position, days, s.startTime, s.endTime, secretaries, extra,
                   rows::keyOrNull(s.clientId));
        ++position;
    }
    return Done{};
}

}  // namespace

Result<DoctorProfile> SqlStore::updateDoctorProfile(int64_t doctorId, const ProfileChange& change) {
    return write([&](Database& db) -> Result<DoctorProfile> {
        db::Rows owner = db.query("SELECT user_id FROM doctors WHERE id = ?", doctorId);
        if (!owner.step()) return Refusal::DoctorNotFound;
        const int64_t userId = owner.integer(0);
        if (change.shiftsChange && newerChangeApplied(db, doctorId, kShiftsRecord, *change.shiftsChange))
            return *loadDoctor(db, doctorId);
        if (auto done = writeProfileFields(db, doctorId, userId, change); !done.ok()) return done.refusal();
        if (change.clinics)
            if (auto done = replaceClinics(db, doctorId, *change.clinics); !done.ok()) return done.refusal();
        if (change.shifts)
            if (auto done = replaceShifts(db, doctorId, *change.shifts); !done.ok()) return done.refusal();
        if (change.shiftsChange) keepAppliedChange(db, doctorId, kShiftsRecord, *change.shiftsChange);
        touchWorkspace(db, doctorId);
        return *loadDoctor(db, doctorId);
    });
}

}  // namespace kelvora
