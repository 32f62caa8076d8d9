// The signed-in desk's snapshot: the doctor's profile, the day's metrics, the appointments.
#include "store/postgres/store.h"

#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::kAppointmentSelect;
using pg::readAppointment;

std::optional<DoctorProfile> PostgresStore::loadDoctor(Connection& db, int64_t doctorId) {
    Rows q = db.query("SELECT d.id, u.id, u.uid, u.name, u.phone, u.email, d.specialty_id, s.name, d.experience, d.gender,"
                      " d.bio, d.consultation_fee, d.fee_currency, d.appointment_duration, d.publication_status"
                      " FROM doctors d JOIN users u ON u.id = d.user_id JOIN specialties s ON s.id = d.specialty_id"
                      " WHERE d.id = $1",
                      doctorId);
    if (!q.step()) return std::nullopt;
    DoctorProfile d = rows::readDoctor(q);
    Rows clinics = db.query("SELECT id, name, governorate, address, phone, latitude, longitude, extra FROM clinics"
                            " WHERE doctor_id = $1 ORDER BY position, id",
                            doctorId);
    while (clinics.step()) d.clinics.push_back(rows::readClinic(clinics));
    Rows shifts = db.query("SELECT id, clinic_id, days, start_time, end_time, secretaries, extra FROM shifts"
                           " WHERE doctor_id = $1 ORDER BY position, id",
                           doctorId);
    while (shifts.step()) d.shifts.push_back(rows::readShift(shifts));
    return d;
}

std::optional<DoctorProfile> PostgresStore::doctorProfile(int64_t doctorId) {
    return snapshot([&](Connection& db) { return loadDoctor(db, doctorId); });
}

std::string PostgresStore::workspaceStamp(int64_t doctorId) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT workspace_stamp FROM doctors WHERE id = $1", doctorId);
    return q.step() ? q.text(0) : std::string();
}

void PostgresStore::touchWorkspace(Connection& db, int64_t doctorId) {
    db.query("UPDATE doctors SET workspace_stamp = $1 WHERE id = $2", rows::newWorkspaceStamp(), doctorId);
}

Workspace PostgresStore::workspace(const Caller& caller, const std::string& today, const std::string& windowStart,
                                   const std::string& windowEnd) {
    return snapshot([&](Connection& db) {
        Workspace w;
        w.caller = caller;
        if (auto d = loadDoctor(db, caller.doctorId)) w.doctor = std::move(*d);
        const auto pending = toText(AppointmentStatus::Pending);
        Rows m = db.query("SELECT COUNT(*),"
                          " COUNT(*) FILTER (WHERE appointment_date = $1 AND status <> $2),"
                          " COUNT(*) FILTER (WHERE status = $3),"
                          " COUNT(*) FILTER (WHERE status = $3 AND patient_user_id IS NULL)"
                          " FROM appointments WHERE doctor_id = $4",
                          today, toText(AppointmentStatus::Cancelled), pending, caller.doctorId);
        if (m.step()) w.metrics = {m.integer(0), m.integer(1), m.integer(2), m.integer(3)};
        Rows q = db.query(std::string(kAppointmentSelect) +
                              "WHERE a.doctor_id = $1 AND a.appointment_date >= $2 AND a.appointment_date <= $3"
                              " ORDER BY a.appointment_date, a.appointment_time, a.id",
                          caller.doctorId, windowStart, windowEnd);
        while (q.step()) w.appointments.push_back(readAppointment(q));
        return w;
    });
}

}  // namespace kelvora
