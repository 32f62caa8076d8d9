// The doctor's profile, clinics and weekly templates.
#include "store/sqlite/store.h"

#include <set>

#include "domain/practice.h"
#include "domain/rules.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::keyOrNull;

Result<DoctorProfile> SqliteStore::updateDoctorProfile(int64_t doctorId, const ProfileChange& change) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement owner(db_, "SELECT user_id FROM doctors WHERE id = ?");
    owner.with(doctorId);
    if (!owner.step()) return Refusal::DoctorNotFound;
    const int64_t userId = owner.integer(0);
    if (change.shiftsChange && newerChangeApplied(doctorId, kShiftsRecord, *change.shiftsChange)) return *loadDoctor(doctorId);

    if (change.name) Statement(db_, "UPDATE users SET name = ? WHERE id = ?").with(*change.name, userId).run();
    if (change.phone) {
        const std::string key = rules::phoneKey(*change.phone);
        Statement taken(db_, "SELECT 1 FROM users WHERE phone_key = ? AND id <> ?");
        taken.with(key, userId);
        if (!key.empty() && taken.step()) return Refusal::ValueInUse;
        Statement(db_, "UPDATE users SET phone = ?, phone_key = ? WHERE id = ?").with(*change.phone, keyOrNull(key), userId).run();
    }
    if (change.experience) Statement(db_, "UPDATE doctors SET experience = ? WHERE id = ?").with(*change.experience, doctorId).run();
    if (change.gender) Statement(db_, "UPDATE doctors SET gender = ? WHERE id = ?").with(*change.gender, doctorId).run();
    if (change.bio) Statement(db_, "UPDATE doctors SET bio = ? WHERE id = ?").with(*change.bio, doctorId).run();
    if (change.consultationFee)
        Statement(db_, "UPDATE doctors SET consultation_fee = ? WHERE id = ?").with(*change.consultationFee, doctorId).run();
    if (change.feeCurrency)
        Statement(db_, "UPDATE doctors SET fee_currency = ? WHERE id = ?").with(*change.feeCurrency, doctorId).run();
    if (change.appointmentDuration)
        Statement(db_, "UPDATE doctors SET appointment_duration = ? WHERE id = ?").with(*change.appointmentDuration, doctorId).run();

    if (change.clinics) {
        std::set<int64_t> existing, kept;
        Statement ids(db_, "SELECT id FROM clinics WHERE doctor_id = ?");
        ids.with(doctorId);
        while (ids.step()) existing.insert(ids.integer(0));
        for (const auto& c : *change.clinics) {
            if (c.id && !existing.count(c.id)) return Refusal::ClinicNotFound;
            if (c.id) kept.insert(c.id);
        }
        for (int64_t gone : existing) {
            if (kept.count(gone)) continue;
            Statement used(db_, "SELECT COUNT(*) FROM appointments WHERE clinic_id = ?");
            used.with(gone);
            if (used.step() && !mayRemoveClinic(used.integer(0))) return Refusal::ClinicHasAppointments;
            // A template for a clinic that no longer exists would open slots nowhere.
            Statement(db_, "DELETE FROM shifts WHERE clinic_id = ?").with(gone).run();
            Statement(db_, "DELETE FROM clinics WHERE id = ?").with(gone).run();
        }
        int position = 0;
        for (const auto& c : *change.clinics) {
            const std::string extra = c.extra.dump();
            if (c.id) {
                Statement(db_, "UPDATE clinics SET position = ?, name = ?, governorate = ?, address = ?, phone = ?,"
                               " latitude = ?, longitude = ?, extra = ? WHERE id = ?")
                    .with(position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude, extra, c.id)
                    .run();
            } else {
                Statement(db_, "INSERT INTO clinics (doctor_id, position, name, governorate, address, phone, latitude,"
                               " longitude, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .with(doctorId, position, c.name, c.governorate, c.address, c.phone, c.latitude, c.longitude, extra)
                    .run();
            }
            ++position;
        }
    }

    if (change.shifts) {
        std::set<int64_t> clinics, existing, kept;
        Statement clinicIds(db_, "SELECT id FROM clinics WHERE doctor_id = ?");
        clinicIds.with(doctorId);
        while (clinicIds.step()) clinics.insert(clinicIds.integer(0));
        Statement ids(db_, "SELECT id FROM shifts WHERE doctor_id = ?");
        ids.with(doctorId);
        while (ids.step()) existing.insert(ids.integer(0));
        std::vector<Shift> incoming = *change.shifts;
        for (auto& s : incoming) {
            if (!clinics.count(s.clinicId)) return Refusal::ShiftClinicNotFound;
            if (!s.id && !s.clientId.empty()) {
                Statement known(db_, "SELECT id FROM shifts WHERE doctor_id = ? AND client_id = ?");
                known.with(doctorId, s.clientId);
                if (known.step()) s.id = known.integer(0);
            }
            if (s.id && existing.count(s.id)) kept.insert(s.id);
        }
        for (int64_t gone : existing)
            if (!kept.count(gone)) Statement(db_, "DELETE FROM shifts WHERE id = ?").with(gone).run();
        int position = 0;
        for (const auto& s : incoming) {
            const std::string days = Json(s.days).dump();
            const std::string secretaries = s.secretaries.dump();
            const std::string extra = s.extra.dump();
            if (s.id && existing.count(s.id)) {
                Statement(db_, "UPDATE shifts SET position = ?, clinic_id = ?, days = ?, start_time = ?, end_time = ?,"
                               " secretaries = ?, extra = ? WHERE id = ?")
                    .with(position, s.clinicId, days, s.startTime, s.endTime, secretaries, extra, s.id)
                    .run();
            } else {
                // Ids made by the client for templates not yet accepted are replaced by the store's own.
                Statement(db_, "INSERT INTO shifts (doctor_id, clinic_id, position, days, start_time, end_time,"
                               " secretaries, extra, client_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .with(doctorId, s.clinicId, position, days, s.startTime, s.endTime, secretaries, extra,
                          keyOrNull(s.clientId))
                    .run();
            }
            ++position;
        }
    }
    if (change.shiftsChange) keepAppliedChange(doctorId, kShiftsRecord, *change.shiftsChange);
    touchWorkspace(doctorId);
    tx.commit();
    return *loadDoctor(doctorId);
}

}  // namespace kelvora
