// The doctor's profile, clinics and weekly templates.
#include "store/postgres/store.h"

#include <set>

#include "domain/practice.h"
#include "domain/rules.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::keyOrNull;

namespace {

std::set<int64_t> idsOf(Rows q) {
    std::set<int64_t> out;
    while (q.step()) out.insert(q.integer(0));
    return out;
}

}  // namespace

Result<DoctorProfile> PostgresStore::updateDoctorProfile(int64_t doctorId, const ProfileChange& change) {
    return write([&](Connection& db) -> Result<DoctorProfile> {
        Rows owner = db.query("SELECT user_id FROM doctors WHERE id = $1", doctorId);
        if (!owner.step()) return Refusal::DoctorNotFound;
        const int64_t userId = owner.integer(0);
        if (change.shiftsChange && newerChangeApplied(db, doctorId, kShiftsRecord, *change.shiftsChange))
            return *loadDoctor(db, doctorId);

        if (change.name) db.query("UPDATE users SET name = $1 WHERE id = $2", *change.name, userId);
        if (change.phone) {
            const std::string key = rules::phoneKey(*change.phone);
            if (!key.empty() && db.query("SELECT 1 FROM users WHERE phone_key = $1 AND id <> $2", key, userId).step())
                return Refusal::ValueInUse;
            db.query("UPDATE users SET phone = $1, phone_key = $2 WHERE id = $3", *change.phone, keyOrNull(key), userId);
        }
        if (change.experience) db.query("UPDATE doctors SET experience = $1 WHERE id = $2", *change.experience, doctorId);
        if (change.gender) db.query("UPDATE doctors SET gender = $1 WHERE id = $2", *change.gender, doctorId);
        if (change.bio) db.query("UPDATE doctors SET bio = $1 WHERE id = $2", *change.bio, doctorId);
        if (change.consultationFee)
            db.query("UPDATE doctors SET consultation_fee = $1 WHERE id = $2", *change.consultationFee, doctorId);
        if (change.feeCurrency) db.query("UPDATE doctors SET fee_currency = $1 WHERE id = $2", *change.feeCurrency, doctorId);
        if (change.appointmentDuration)
            db.query("UPDATE doctors SET appointment_duration = $1 WHERE id = $2", *change.appointmentDuration, doctorId);

        if (change.clinics) {
            const std::set<int64_t> existing = idsOf(db.query("SELECT id FROM clinics WHERE doctor_id = $1", doctorId));
            std::set<int64_t> kept;
            for (const auto& c : *change.clinics) {
                if (c.id && !existing.count(c.id)) return Refusal::ClinicNotFound;
                if (c.id) kept.insert(c.id);
            }
            for (int64_t gone : existing) {
                if (kept.count(gone)) continue;
                Rows used = db.query("SELECT COUNT(*) FROM appointments WHERE clinic_id = $1", gone);
                if (used.step() && !mayRemoveClinic(used.integer(0))) return Refusal::ClinicHasAppointments;
                // A template for a clinic that no longer exists would open slots nowhere.
                db.query("DELETE FROM shifts WHERE clinic_id = $1", gone);
                db.query("DELETE FROM clinics WHERE id = $1", gone);
            }
            int position = 0;
            for (const auto& c : *change.clinics) {
                const std::string extra = c.extra.dump();
                if (c.id)
                    db.query("UPDATE clinics SET position = $1, name = $2, governorate = $3, address = $4, phone = $5,"
                             " latitude = $6, longitude = $7, extra = $8 WHERE id = $9",
                             position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude, extra, c.id);
                else
                    db.query("INSERT INTO clinics (doctor_id, position, name, governorate, address, phone, latitude,"
                             " longitude, extra) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                             doctorId, position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude,
                             extra);
                ++position;
            }
        }

        if (change.shifts) {
            const std::set<int64_t> clinics = idsOf(db.query("SELECT id FROM clinics WHERE doctor_id = $1", doctorId));
            const std::set<int64_t> existing = idsOf(db.query("SELECT id FROM shifts WHERE doctor_id = $1", doctorId));
            std::set<int64_t> kept;
            std::vector<Shift> incoming = *change.shifts;
            for (auto& s : incoming) {
                if (!clinics.count(s.clinicId)) return Refusal::ShiftClinicNotFound;
                if (!s.id && !s.clientId.empty()) {
                    Rows known = db.query("SELECT id FROM shifts WHERE doctor_id = $1 AND client_id = $2", doctorId,
                                          s.clientId);
                    if (known.step()) s.id = known.integer(0);
                }
                if (s.id && existing.count(s.id)) kept.insert(s.id);
            }
            for (int64_t gone : existing)
                if (!kept.count(gone)) db.query("DELETE FROM shifts WHERE id = $1", gone);
            int position = 0;
            for (const auto& s : incoming) {
                const std::string days = Json(s.days).dump();
                const std::string secretaries = s.secretaries.dump();
                const std::string extra = s.extra.dump();
                if (s.id && existing.count(s.id))
                    db.query("UPDATE shifts SET position = $1, clinic_id = $2, days = $3, start_time = $4, end_time = $5,"
                             " secretaries = $6, extra = $7 WHERE id = $8",
                             position, s.clinicId, days, s.startTime, s.endTime, secretaries, extra, s.id);
                else
                    // Ids made by the client for templates not yet accepted are replaced by the store's own.
                    db.query("INSERT INTO shifts (doctor_id, clinic_id, position, days, start_time, end_time,"
                             " secretaries, extra, client_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                             doctorId, s.clinicId, position, days, s.startTime, s.endTime, secretaries, extra,
                             keyOrNull(s.clientId));
                ++position;
            }
        }
        if (change.shiftsChange) keepAppliedChange(db, doctorId, kShiftsRecord, *change.shiftsChange);
        touchWorkspace(db, doctorId);
        return *loadDoctor(db, doctorId);
    });
}

}  // namespace kelvora
