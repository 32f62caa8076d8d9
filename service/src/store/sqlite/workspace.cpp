// The signed-in desk's snapshot: the doctor's profile, the day's metrics, the appointments.
#include "store/sqlite/store.h"

#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::readAppointment;
using sql::kAppointmentSelect;

std::optional<DoctorProfile> SqliteStore::loadDoctor(int64_t doctorId) {
    Statement q(db_, "SELECT d.id, u.id, u.uid, u.name, u.phone, u.email, d.specialty_id, s.name, d.experience, d.gender,"
                     " d.bio, d.consultation_fee, d.fee_currency, d.appointment_duration, d.publication_status"
                     " FROM doctors d JOIN users u ON u.id = d.user_id JOIN specialties s ON s.id = d.specialty_id"
                     " WHERE d.id = ?");
    q.with(doctorId);
    if (!q.step()) return std::nullopt;
    DoctorProfile d = rows::readDoctor(q);

    Statement clinics(db_, "SELECT id, name, governorate, address, phone, latitude, longitude, extra FROM clinics"
                           " WHERE doctor_id = ? ORDER BY position, id");
    clinics.with(doctorId);
    while (clinics.step()) d.clinics.push_back(rows::readClinic(clinics));
    Statement shifts(db_, "SELECT id, clinic_id, days, start_time, end_time, secretaries, extra FROM shifts"
                          " WHERE doctor_id = ? ORDER BY position, id");
    shifts.with(doctorId);
    while (shifts.step()) d.shifts.push_back(rows::readShift(shifts));
    return d;
}

std::optional<DoctorProfile> SqliteStore::doctorProfile(int64_t doctorId) {
    Lock lock(mutex_);
    return loadDoctor(doctorId);
}

std::string SqliteStore::workspaceStamp(int64_t doctorId) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT workspace_stamp FROM doctors WHERE id = ?");
    q.with(doctorId);
    return q.step() ? q.text(0) : std::string();
}

void SqliteStore::touchWorkspace(int64_t doctorId) {
    Statement(db_, "UPDATE doctors SET workspace_stamp = ? WHERE id = ?").with(rows::newWorkspaceStamp(), doctorId).run();
}

Workspace SqliteStore::workspace(const Caller& caller, const std::string& today, const std::string& windowStart,
                                 const std::string& windowEnd) {
    Lock lock(mutex_);
    Workspace w;
    w.caller = caller;
    if (auto d = loadDoctor(caller.doctorId)) w.doctor = std::move(*d);

    Statement m(db_, "SELECT COUNT(*),"
                     " COALESCE(SUM(appointment_date = ? AND status <> ?), 0),"
                     " COALESCE(SUM(status = ?), 0),"
                     " COALESCE(SUM(status = ? AND patient_user_id IS NULL), 0)"
                     " FROM appointments WHERE doctor_id = ?");
    const auto pending = toText(AppointmentStatus::Pending);
    m.with(today, toText(AppointmentStatus::Cancelled), pending, pending, caller.doctorId);
    if (m.step()) w.metrics = {m.integer(0), m.integer(1), m.integer(2), m.integer(3)};

    Statement q(db_, std::string(kAppointmentSelect) +
                         "WHERE a.doctor_id = ? AND a.appointment_date >= ? AND a.appointment_date <= ?"
                         " ORDER BY a.appointment_date, a.appointment_time, a.id");
    q.with(caller.doctorId, windowStart, windowEnd);
    while (q.step()) w.appointments.push_back(readAppointment(q));
    return w;
}

}  // namespace kelvora
