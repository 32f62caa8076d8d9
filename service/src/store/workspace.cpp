// The signed-in desk's snapshot: the doctor's profile, the day's metrics, the appointments.
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

std::optional<DoctorProfile> SqlStore::loadDoctor(Database& db, int64_t doctorId) {
    db::Rows q = db.query("SELECT d.id, u.id, u.uid, u.name, u.phone, u.email, d.specialty_id, s.name, d.experience,"
                          " d.gender, d.bio, d.consultation_fee, d.fee_currency, d.appointment_duration,"
                          " d.publication_status"
                          " FROM doctors d JOIN users u ON u.id = d.user_id JOIN specialties s ON s.id = d.specialty_id"
                          " WHERE d.id = ?",
                          doctorId);
    if (!q.step()) return std::nullopt;
    DoctorProfile d = rows::readDoctor(q);
    db::Rows clinics = db.query("SELECT id, name, governorate, address, phone, latitude, longitude, extra FROM clinics"
                                " WHERE doctor_id = ? ORDER BY position, id",
                                doctorId);
    while (clinics.step()) d.clinics.push_back(rows::readClinic(clinics));
    db::Rows shifts = db.query("SELECT id, clinic_id, days, start_time, end_time, secretaries, extra FROM shifts"
                               " WHERE doctor_id = ? ORDER BY position, id",
                               doctorId);
    while (shifts.step()) d.shifts.push_back(rows::readShift(shifts));
    return d;
}

std::optional<DoctorProfile> SqlStore::doctorProfile(int64_t doctorId) {
    return read([&](Database& db) { return loadDoctor(db, doctorId); });
}

std::string SqlStore::workspaceStamp(int64_t doctorId) {
    return read([&](Database& db) {
        db::Rows q = db.query("SELECT workspace_stamp FROM doctors WHERE id = ?", doctorId);
        return q.step() ? q.text(0) : std::string();
    });
}

void SqlStore::touchWorkspace(Database& db, int64_t doctorId) {
    db.run("UPDATE doctors SET workspace_stamp = ? WHERE id = ?", rows::newWorkspaceStamp(), doctorId);
}

Workspace SqlStore::workspace(const Caller& caller, const std::string& today, const std::string& windowStart,
                              const std::string& windowEnd) {
    return read([&](Database& db) {
        Workspace w;
        w.caller = caller;
        if (auto d = loadDoctor(db, caller.doctorId)) w.doctor = std::move(*d);
        const auto pending = toText(AppointmentStatus::Pending);
        db::Rows m = db.query("SELECT COUNT(*),"
                              " COUNT(*) FILTER (WHERE appointment_date = ? AND status <> ?),"
                              " COUNT(*) FILTER (WHERE status = ?),"
                              " COUNT(*) FILTER (WHERE status = ? AND patient_user_id IS NULL)"
                              " FROM appointments WHERE doctor_id = ?",
                              today, toText(AppointmentStatus::Cancelled), pending, pending, caller.doctorId);
        if (m.step()) w.metrics = {m.integer(0), m.integer(1), m.integer(2), m.integer(3)};
        db::Rows q = db.query(std::string(rows::kAppointmentSelect) +
                                  "WHERE a.doctor_id = ? AND a.appointment_date >= ? AND a.appointment_date <= ?"
                                  " ORDER BY a.appointment_date, a.appointment_time, a.id",
                              caller.doctorId, windowStart, windowEnd);
        while (q.step()) w.appointments.push_back(rows::readAppointment(q));
        return w;
    });
}

}  // namespace kelvora
