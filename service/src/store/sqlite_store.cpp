#include "store/sqlite_store.h"

#include <algorithm>
#include <set>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/errors.h"
#include "domain/rules.h"
#include "store/migrations.h"

namespace kelvora {
namespace {

using sql::Statement;
using Lock = std::lock_guard<std::mutex>;

constexpr const char* kUserColumns = "u.id, u.uid, u.role, u.name, u.email, u.phone, u.password_hash, u.disabled";

User readUser(const Statement& q, int at = 0) {
    User u;
    u.id = q.integer(at);
    u.uid = q.text(at + 1);
    u.role = q.text(at + 2);
    u.name = q.text(at + 3);
    u.email = q.text(at + 4);
    u.phone = q.text(at + 5);
    u.passwordHash = q.text(at + 6);
    u.disabled = q.integer(at + 7) != 0;
    return u;
}

constexpr const char* kAppointmentSelect =
    "SELECT a.id, COALESCE(a.client_request_id, ''), a.doctor_id, a.clinic_id, c.name, c.address, COALESCE(p.uid, ''),"
    " a.patient_name, a.patient_phone, a.patient_email, a.patient_age, a.patient_gender, a.patient_notes,"
    " a.appointment_date, a.appointment_time, a.status, a.status_note, a.walk_in, a.patient_user_id IS NULL,"
    " a.created_at, a.updated_at"
    " FROM appointments a JOIN clinics c ON c.id = a.clinic_id LEFT JOIN users p ON p.id = a.patient_user_id ";

Appointment readAppointment(const Statement& q) {
    Appointment a;
    a.id = q.integer(0);
    a.clientRequestId = q.text(1);
    a.doctorId = q.integer(2);
    a.clinicId = q.integer(3);
    a.clinicName = q.text(4);
    a.clinicAddress = q.text(5);
    a.patientUid = q.text(6);
    a.patientName = q.text(7);
    a.patientPhone = q.text(8);
    a.patientEmail = q.text(9);
    a.patientAge = q.optionalInt(10);
    a.patientGender = q.text(11);
    a.patientNotes = q.text(12);
    a.appointmentDate = q.text(13);
    a.appointmentTime = q.text(14);
    a.status = q.text(15);
    a.statusNote = q.text(16);
    a.walkIn = q.integer(17) != 0;
    a.isGuest = q.integer(18) != 0;
    a.createdAt = q.text(19);
    a.updatedAt = q.text(20);
    return a;
}

Json parseStoredJson(const std::string& text, Json fallback) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? fallback : j;
}

std::optional<std::string> keyOrNull(const std::string& key) {
    return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : db_(path) {
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA synchronous = NORMAL");
    sql::migrate(db_);
}

// ---- accounts ----

std::optional<User> SqliteStore::userById(int64_t id) {
    Statement q(db_, std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?");
    q.with(id);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> SqliteStore::findUserByLogin(const std::string& emailKey, const std::string& phoneDigits) {
    Lock lock(mutex_);
    Statement q(db_, std::string("SELECT ") + kUserColumns +
                         " FROM users u WHERE (? <> '' AND u.email_key = ?) OR (? <> '' AND u.phone_key = ?) LIMIT 1");
    q.with(emailKey, emailKey, phoneDigits, phoneDigits);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> SqliteStore::findUserByUid(const std::string& uid) {
    Lock lock(mutex_);
    Statement q(db_, std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.uid = ?");
    q.with(uid);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<int64_t> SqliteStore::doctorIdForUser(const std::string& uid) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT d.id FROM doctors d JOIN users u ON u.id = d.user_id WHERE u.uid = ?");
    q.with(uid);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

Result<User> SqliteStore::insertUser(const NewAccount& account) {
    const std::string emailKey = rules::emailKey(account.email);
    const std::string phoneKey = rules::phoneDigits(account.phone);
    Statement taken(db_, "SELECT 1 FROM users WHERE (? <> '' AND email_key = ?) OR (? <> '' AND phone_key = ?)");
    taken.with(emailKey, emailKey, phoneKey, phoneKey);
    if (taken.step()) return errors::valueInUse();
    const std::string uid = account.uid.empty() ? crypto::randomId("usr-") : account.uid;
    Statement ins(db_,
                  "INSERT INTO users (uid, role, name, email, email_key, phone, phone_key, password_hash, created_at)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.with(uid, account.role, account.name, rules::trim(account.email), keyOrNull(emailKey), rules::trim(account.phone),
             keyOrNull(phoneKey), account.passwordHash, clock::nowIso());
    try {
        ins.run();
    } catch (const sql::Error& e) {
        if (e.isConstraint()) return errors::valueInUse();
        throw;
    }
    return *userById(db_.lastInsertId());
}

Result<User> SqliteStore::createAccount(const NewAccount& account) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    auto user = insertUser(account);
    if (user.ok()) tx.commit();
    return user;
}

Result<User> SqliteStore::createDoctorAccount(const NewAccount& account, const NewDoctor& doctor) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement specialty(db_, "SELECT 1 FROM specialties WHERE id = ?");
    specialty.with(doctor.specialtyId);
    if (!specialty.step()) return errors::specialtyNotFound();
    auto user = insertUser(account);
    if (!user.ok()) return user;
    Statement ins(db_, "INSERT INTO doctors (user_id, specialty_id, experience, consultation_fee) VALUES (?, ?, ?, ?)");
    ins.with(user.value().id, doctor.specialtyId, doctor.experience, doctor.consultationFee).run();
    tx.commit();
    return user;
}

Result<User> SqliteStore::createSecretaryAccount(const NewAccount& account, int64_t doctorId) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement doctor(db_, "SELECT 1 FROM doctors d JOIN users u ON u.id = d.user_id WHERE d.id = ? AND u.disabled = 0");
    doctor.with(doctorId);
    if (!doctor.step()) return errors::doctorNotFound();
    auto user = insertUser(account);
    if (!user.ok()) return user;
    const std::string now = clock::nowIso();
    Statement link(db_, "INSERT INTO secretary_links (secretary_user_id, doctor_id, status, created_at, updated_at)"
                        " VALUES (?, ?, 'pending', ?, ?)");
    link.with(user.value().id, doctorId, now, now).run();
    tx.commit();
    return user;
}

Result<Done> SqliteStore::setDisabled(const std::string& uid, bool disabled) {
    Lock lock(mutex_);
    Statement q(db_, "UPDATE users SET disabled = ? WHERE uid = ?");
    q.with(disabled, uid).run();
    if (db_.changes() == 0) return errors::notFound();
    return Done{};
}

Result<int> SqliteStore::endSessions(const std::string& uid) {
    Lock lock(mutex_);
    Statement q(db_, "DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE uid = ?)");
    q.with(uid).run();
    return db_.changes();
}

Result<Done> SqliteStore::setPublication(const std::string& doctorUid, const std::string& status) {
    Lock lock(mutex_);
    Statement q(db_, "UPDATE doctors SET publication_status = ? WHERE user_id = (SELECT id FROM users WHERE uid = ?)");
    q.with(status, doctorUid).run();
    if (db_.changes() == 0) return errors::doctorNotFound();
    return Done{};
}

Result<Specialty> SqliteStore::createSpecialty(const std::string& name) {
    Lock lock(mutex_);
    Statement existing(db_, "SELECT id FROM specialties WHERE name = ?");
    existing.with(name);
    if (existing.step()) return Specialty{existing.integer(0), name};
    Statement ins(db_, "INSERT INTO specialties (name) VALUES (?)");
    ins.with(name).run();
    return Specialty{db_.lastInsertId(), name};
}

// ---- tickets and sessions ----

void SqliteStore::saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) {
    Lock lock(mutex_);
    Statement purge(db_, "DELETE FROM login_tickets WHERE expires_at <= ?");
    purge.with(clock::nowSeconds()).run();
    Statement q(db_, "INSERT INTO login_tickets (user_id, ticket_digest, expires_at) VALUES (?, ?, ?)");
    q.with(userId, digest, expiresAt).run();
}

std::optional<User> SqliteStore::consumeTicket(const std::string& digest, int64_t now) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement q(db_, "SELECT user_id, expires_at FROM login_tickets WHERE ticket_digest = ?");
    q.with(digest);
    if (!q.step()) return std::nullopt;
    const int64_t userId = q.integer(0);
    const bool live = q.integer(1) > now;
    Statement del(db_, "DELETE FROM login_tickets WHERE ticket_digest = ?");
    del.with(digest).run();  // one use only, also when it has expired
    tx.commit();
    if (!live) return std::nullopt;
    return userById(userId);
}

void SqliteStore::saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) {
    Lock lock(mutex_);
    const int64_t now = clock::nowSeconds();
    Statement purge(db_, "DELETE FROM sessions WHERE expires_at <= ?");
    purge.with(now).run();
    Statement q(db_, "INSERT INTO sessions (user_id, token_digest, created_at, expires_at) VALUES (?, ?, ?, ?)");
    q.with(userId, digest, now, expiresAt).run();
}

std::optional<Caller> SqliteStore::callerForSession(const std::string& digest, int64_t now) {
    Lock lock(mutex_);
    Statement q(db_, std::string("SELECT ") + kUserColumns +
                         ", COALESCE(d.id, sd.id, 0), COALESCE(du.uid, sdu.uid, ''), COALESCE(du.name, sdu.name, '')"
                         " FROM sessions s JOIN users u ON u.id = s.user_id"
                         " LEFT JOIN doctors d ON d.user_id = u.id AND u.role = 'doctor'"
                         " LEFT JOIN users du ON du.id = d.user_id"
                         " LEFT JOIN secretary_links l ON l.secretary_user_id = u.id AND l.status = 'approved'"
                         "   AND u.role = 'secretary'"
                         " LEFT JOIN doctors sd ON sd.id = l.doctor_id"
                         " LEFT JOIN users sdu ON sdu.id = sd.user_id AND sdu.disabled = 0"
                         " WHERE s.token_digest = ? AND s.expires_at > ?");
    q.with(digest, now);
    if (!q.step()) return std::nullopt;
    Caller c;
    c.user = readUser(q);
    c.doctorId = q.integer(8);
    c.doctorUid = q.text(9);
    c.doctorName = q.text(10);
    if (c.doctorUid.empty()) c.doctorId = 0;
    return c;
}

// ---- public lists ----

Page<Specialty> SqliteStore::specialties(int page, int limit) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT id, name FROM specialties ORDER BY name, id LIMIT ? OFFSET ?");
    q.with(limit + 1, int64_t(page - 1) * limit);
    Page<Specialty> out;
    while (q.step()) out.items.push_back({q.integer(0), q.text(1)});
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

Page<DoctorListItem> SqliteStore::doctors(int page, int limit) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT d.id, u.name, s.name FROM doctors d JOIN users u ON u.id = d.user_id"
                     " JOIN specialties s ON s.id = d.specialty_id WHERE u.disabled = 0"
                     " ORDER BY u.name, d.id LIMIT ? OFFSET ?");
    q.with(limit + 1, int64_t(page - 1) * limit);
    Page<DoctorListItem> out;
    while (q.step()) out.items.push_back({q.integer(0), q.text(1), q.text(2)});
    if (int(out.items.size()) > limit) {
        out.items.pop_back();
        out.hasNextPage = true;
    }
    return out;
}

// ---- workspace ----

std::optional<DoctorProfile> SqliteStore::loadDoctor(int64_t doctorId) {
    Statement q(db_, "SELECT d.id, u.id, u.uid, u.name, u.phone, u.email, d.specialty_id, s.name, d.experience, d.gender,"
                     " d.bio, d.consultation_fee, d.fee_currency, d.appointment_duration, d.publication_status"
                     " FROM doctors d JOIN users u ON u.id = d.user_id JOIN specialties s ON s.id = d.specialty_id"
                     " WHERE d.id = ?");
    q.with(doctorId);
    if (!q.step()) return std::nullopt;
    DoctorProfile d;
    d.id = q.integer(0);
    d.userId = q.integer(1);
    d.uid = q.text(2);
    d.name = q.text(3);
    d.phone = q.text(4);
    d.email = q.text(5);
    d.specialtyId = q.integer(6);
    d.specialty = q.text(7);
    d.experience = q.real(8);
    d.gender = q.optionalText(9);
    d.bio = q.text(10);
    d.consultationFee = q.real(11);
    d.feeCurrency = q.text(12);
    d.appointmentDuration = int(q.integer(13));
    d.publicationStatus = q.text(14);

    Statement clinics(db_, "SELECT id, name, governorate, address, phone, latitude, longitude, extra FROM clinics"
                           " WHERE doctor_id = ? ORDER BY position, id");
    clinics.with(doctorId);
    while (clinics.step()) {
        Clinic c;
        c.id = clinics.integer(0);
        c.name = clinics.text(1);
        c.governorate = clinics.text(2);
        c.address = clinics.text(3);
        c.phone = clinics.text(4);
        c.latitude = clinics.optionalReal(5);
        c.longitude = clinics.optionalReal(6);
        c.extra = parseStoredJson(clinics.text(7), Json::object());
        d.clinics.push_back(std::move(c));
    }
    Statement shifts(db_, "SELECT id, clinic_id, days, start_time, end_time, secretaries, extra FROM shifts"
                          " WHERE doctor_id = ? ORDER BY position, id");
    shifts.with(doctorId);
    while (shifts.step()) {
        Shift s;
        s.id = shifts.integer(0);
        s.clinicId = shifts.integer(1);
        const Json days = parseStoredJson(shifts.text(2), Json::array());
        for (const auto& day : days)
            if (day.is_string()) s.days.push_back(day.get<std::string>());
        s.startTime = shifts.text(3);
        s.endTime = shifts.text(4);
        s.secretaries = parseStoredJson(shifts.text(5), Json::array());
        s.extra = parseStoredJson(shifts.text(6), Json::object());
        d.shifts.push_back(std::move(s));
    }
    return d;
}

std::optional<DoctorProfile> SqliteStore::doctorProfile(int64_t doctorId) {
    Lock lock(mutex_);
    return loadDoctor(doctorId);
}

Workspace SqliteStore::workspace(const Caller& caller, const std::string& today, const std::string& windowStart) {
    Lock lock(mutex_);
    Workspace w;
    w.caller = caller;
    if (auto d = loadDoctor(caller.doctorId)) w.doctor = std::move(*d);

    Statement m(db_, "SELECT COUNT(*),"
                     " COALESCE(SUM(appointment_date = ? AND status <> 'cancelled'), 0),"
                     " COALESCE(SUM(status = 'pending'), 0),"
                     " COALESCE(SUM(status = 'pending' AND patient_user_id IS NULL), 0)"
                     " FROM appointments WHERE doctor_id = ?");
    m.with(today, caller.doctorId);
    if (m.step()) w.metrics = {m.integer(0), m.integer(1), m.integer(2), m.integer(3)};

    Statement q(db_, std::string(kAppointmentSelect) +
                         "WHERE a.doctor_id = ? AND a.appointment_date >= ?"
                         " ORDER BY a.appointment_date, a.appointment_time, a.id");
    q.with(caller.doctorId, windowStart);
    while (q.step()) w.appointments.push_back(readAppointment(q));
    return w;
}

// ---- appointments ----

std::optional<Appointment> SqliteStore::loadAppointment(int64_t id) {
    Statement q(db_, std::string(kAppointmentSelect) + "WHERE a.id = ?");
    q.with(id);
    if (!q.step()) return std::nullopt;
    return readAppointment(q);
}

bool SqliteStore::slotTaken(int64_t doctorId, const std::string& date, const std::string& time, int64_t exceptId) {
    Statement q(db_, "SELECT 1 FROM appointments WHERE doctor_id = ? AND appointment_date = ? AND appointment_time = ?"
                     " AND status <> 'cancelled' AND id <> ?");
    q.with(doctorId, date, time, exceptId);
    return q.step();
}

Result<Appointment> SqliteStore::setAppointmentStatus(int64_t doctorId, int64_t appointmentId, const std::string& status,
                                                      const std::string& note) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    auto current = loadAppointment(appointmentId);
    if (!current) return errors::appointmentNotFound();
    if (current->doctorId != doctorId) return errors::appointmentDenied();
    // Reopening a cancelled booking must not double-book its slot.
    if (current->status == "cancelled" && status != "cancelled" &&
        slotTaken(doctorId, current->appointmentDate, current->appointmentTime, appointmentId))
        return errors::slotTaken();
    Statement q(db_, "UPDATE appointments SET status = ?, status_note = ?, updated_at = ? WHERE id = ?");
    q.with(status, note, clock::nowIso(), appointmentId).run();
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
    q.bind(11, b.appointmentDate).bind(12, b.appointmentTime).bind(13, b.status).bind(14, b.statusNote);
    q.bind(15, b.walkIn).bind(16, keyOrNull(b.clientRequestId)).bind(17, b.fingerprint);
    if (b.createdBy) q.bind(18, b.createdBy); else q.bind(18, std::nullopt);
    q.bind(19, now).bind(20, now);
    q.run();
    return db_.lastInsertId();
}

Result<std::pair<Appointment, Created>> SqliteStore::bookWalkIn(const NewAppointment& b, const WalkInRules& rules) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    if (!b.clientRequestId.empty()) {
        Statement earlier(db_, "SELECT id, request_fingerprint FROM appointments WHERE doctor_id = ? AND client_request_id = ?");
        earlier.with(b.doctorId, b.clientRequestId);
        if (earlier.step()) {
            if (earlier.text(1) != b.fingerprint) return errors::requestIdReused();
            return std::make_pair(*loadAppointment(earlier.integer(0)), Created{false});
        }
    }
    Statement clinic(db_, "SELECT 1 FROM clinics WHERE id = ? AND doctor_id = ?");
    clinic.with(b.clinicId, b.doctorId);
    if (!clinic.step()) return errors::clinicNotFound();
    if (slotTaken(b.doctorId, b.appointmentDate, b.appointmentTime, 0)) return errors::slotTaken();
    const std::string phoneKey = rules::phoneDigits(b.patientPhone);
    if (!phoneKey.empty()) {
        Statement active(db_, "SELECT COUNT(*) FROM appointments WHERE clinic_id = ? AND patient_phone_key = ?"
                              " AND status IN ('pending', 'confirmed') AND appointment_date >= ?");
        active.with(b.clinicId, phoneKey, rules.today);
        if (active.step() && active.integer(0) >= rules.activeLimit) return errors::tooManyActive();
    }
    const int64_t id = insertAppointment(b);
    tx.commit();
    return std::make_pair(*loadAppointment(id), Created{true});
}

Result<Appointment> SqliteStore::createAppointment(const NewAppointment& b) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement clinic(db_, "SELECT 1 FROM clinics WHERE id = ? AND doctor_id = ?");
    clinic.with(b.clinicId, b.doctorId);
    if (!clinic.step()) return errors::clinicNotFound();
    if (b.status != "cancelled" && slotTaken(b.doctorId, b.appointmentDate, b.appointmentTime, 0))
        return errors::slotTaken();
    const int64_t id = insertAppointment(b);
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
    while (q.step()) {
        Suggestion s;
        s.patientName = q.text(0);
        s.patientPhone = q.text(1);
        s.patientEmail = q.text(2);
        s.patientAge = q.optionalInt(3);
        s.patientGender = q.text(4);
        s.patientNotes = q.text(5);
        s.lastAppointmentDate = q.text(6);
        s.lastAppointmentTime = q.text(7);
        out.push_back(std::move(s));
    }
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

// ---- profile, clinics, shifts ----

Result<DoctorProfile> SqliteStore::updateDoctorProfile(int64_t doctorId, const ProfileChange& change) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement owner(db_, "SELECT user_id FROM doctors WHERE id = ?");
    owner.with(doctorId);
    if (!owner.step()) return errors::doctorNotFound();
    const int64_t userId = owner.integer(0);

    if (change.name) Statement(db_, "UPDATE users SET name = ? WHERE id = ?").with(*change.name, userId).run();
    if (change.phone) {
        const std::string key = rules::phoneDigits(*change.phone);
        Statement taken(db_, "SELECT 1 FROM users WHERE phone_key = ? AND id <> ?");
        taken.with(key, userId);
        if (!key.empty() && taken.step()) return errors::valueInUse();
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
            if (c.id && !existing.count(c.id)) return errors::clinicNotFound();
            if (c.id) kept.insert(c.id);
        }
        for (int64_t gone : existing) {
            if (kept.count(gone)) continue;
            Statement used(db_, "SELECT COUNT(*) FROM appointments WHERE clinic_id = ?");
            used.with(gone);
            if (used.step() && used.integer(0) > 0) return errors::clinicHasAppointments();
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
            if (!clinics.count(s.clinicId)) return errors::shiftClinicNotFound();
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
    tx.commit();
    return *loadDoctor(doctorId);
}

// ---- secretaries ----

std::vector<SecretaryItem> SqliteStore::secretaries(int64_t doctorId, const std::string& status) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND l.status = ?"
                     " ORDER BY l.created_at, l.id");
    q.with(doctorId, status);
    std::vector<SecretaryItem> out;
    while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)});
    return out;
}

std::optional<SecretaryItem> SqliteStore::loadSecretary(int64_t doctorId, const std::string& userUid, int64_t* linkId) {
    Statement q(db_, "SELECT u.uid, u.name, u.phone, u.email, l.status, l.created_at, l.id FROM secretary_links l"
                     " JOIN users u ON u.id = l.secretary_user_id WHERE l.doctor_id = ? AND u.uid = ?");
    q.with(doctorId, userUid);
    if (!q.step()) return std::nullopt;
    if (linkId) *linkId = q.integer(6);
    return SecretaryItem{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)};
}

Result<SecretaryItem> SqliteStore::approveSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || item->status == "removed") return errors::secretaryNotFound();
    if (item->status == "pending") {
        Statement(db_, "UPDATE secretary_links SET status = 'approved', updated_at = ? WHERE id = ?")
            .with(clock::nowIso(), linkId)
            .run();
        item->status = "approved";
    }
    return *item;
}

Result<SecretaryItem> SqliteStore::removeSecretary(int64_t doctorId, const std::string& userUid) {
    Lock lock(mutex_);
    int64_t linkId = 0;
    auto item = loadSecretary(doctorId, userUid, &linkId);
    if (!item || item->status == "removed") return errors::secretaryNotFound();
    Statement(db_, "UPDATE secretary_links SET status = 'removed', updated_at = ? WHERE id = ?")
        .with(clock::nowIso(), linkId)
        .run();
    item->status = "removed";
    return *item;
}

// ---- chats ----

std::optional<Chat> SqliteStore::loadChat(int64_t chatId, int64_t* doctorId) {
    Statement q(db_, "SELECT c.id, c.type, c.last_message, c.last_message_at, c.created_at, c.doctor_id,"
                     " du.uid, du.name, COALESCE(p.uid, ''), COALESCE(p.name, ''), COALESCE(p.phone, '')"
                     " FROM chats c JOIN doctors d ON d.id = c.doctor_id JOIN users du ON du.id = d.user_id"
                     " LEFT JOIN users p ON p.id = c.patient_user_id WHERE c.id = ?");
    q.with(chatId);
    if (!q.step()) return std::nullopt;
    Chat c;
    c.id = q.integer(0);
    c.type = q.text(1);
    c.lastMessage = q.text(2);
    c.lastMessageAt = q.optionalText(3);
    c.createdAt = q.text(4);
    if (doctorId) *doctorId = q.integer(5);
    const std::string me = q.text(6);
    c.participantIds.push_back(me);
    c.participantNames[me] = q.text(7);
    if (c.type == "support") {
        c.participantIds.push_back(rules::kSupportUid);
        c.participantNames[rules::kSupportUid] = rules::supportName();
    } else {
        const std::string patient = q.text(8);
        c.participantIds.push_back(patient);
        c.participantNames[patient] = q.text(9);
        c.participantPhones[patient] = q.text(10);
    }
    return c;
}

std::vector<Chat> SqliteStore::chats(int64_t doctorId) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT id FROM chats WHERE doctor_id = ? ORDER BY COALESCE(last_message_at, created_at) DESC, id DESC");
    q.with(doctorId);
    std::vector<int64_t> ids;
    while (q.step()) ids.push_back(q.integer(0));
    std::vector<Chat> out;
    for (int64_t id : ids)
        if (auto c = loadChat(id)) out.push_back(std::move(*c));
    return out;
}

Result<std::pair<Chat, Created>> SqliteStore::openPatientChat(int64_t doctorId, const std::string& patientUid) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    // Only a patient who has booked with this doctor can be written to from the desk.
    Statement patient(db_, "SELECT u.id FROM users u WHERE u.uid = ? AND u.role = 'patient' AND u.disabled = 0"
                           " AND EXISTS (SELECT 1 FROM appointments a WHERE a.doctor_id = ? AND a.patient_user_id = u.id)");
    patient.with(patientUid, doctorId);
    if (!patient.step()) return errors::patientNotFound();
    const int64_t patientId = patient.integer(0);
    Statement existing(db_, "SELECT id FROM chats WHERE doctor_id = ? AND type = 'patient' AND patient_user_id = ?");
    existing.with(doctorId, patientId);
    if (existing.step()) return std::make_pair(*loadChat(existing.integer(0)), Created{false});
    Statement(db_, "INSERT INTO chats (doctor_id, type, patient_user_id, created_at) VALUES (?, 'patient', ?, ?)")
        .with(doctorId, patientId, clock::nowIso())
        .run();
    const int64_t id = db_.lastInsertId();
    tx.commit();
    return std::make_pair(*loadChat(id), Created{true});
}

std::pair<Chat, Created> SqliteStore::openSupportChat(int64_t doctorId) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement existing(db_, "SELECT id FROM chats WHERE doctor_id = ? AND type = 'support'");
    existing.with(doctorId);
    if (existing.step()) return {*loadChat(existing.integer(0)), Created{false}};
    Statement(db_, "INSERT INTO chats (doctor_id, type, created_at) VALUES (?, 'support', ?)")
        .with(doctorId, clock::nowIso())
        .run();
    const int64_t id = db_.lastInsertId();
    tx.commit();
    return {*loadChat(id), Created{true}};
}

Result<std::vector<Message>> SqliteStore::messages(int64_t doctorId, int64_t chatId, int limit) {
    Lock lock(mutex_);
    int64_t owner = 0;
    if (!loadChat(chatId, &owner)) return errors::chatNotFound();
    if (owner != doctorId) return errors::chatDenied();
    Statement q(db_, "SELECT id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at FROM"
                     " (SELECT * FROM messages WHERE chat_id = ? ORDER BY id DESC LIMIT ?) ORDER BY id");
    q.with(chatId, limit);
    std::vector<Message> out;
    while (q.step()) out.push_back({q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.text(5)});
    return out;
}

Result<std::pair<Message, Created>> SqliteStore::postMessage(const MessagePost& post) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    int64_t owner = 0;
    auto chat = loadChat(post.chatId, &owner);
    if (!chat) return errors::chatNotFound();
    if (post.doctorId && owner != post.doctorId) return errors::chatDenied();
    const std::string author = post.authorUid.empty() ? chat->participantIds.back() : post.authorUid;
    const auto read = [&](int64_t id) {
        Statement q(db_, "SELECT id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at FROM messages WHERE id = ?");
        q.with(id);
        q.step();
        return Message{q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.text(5)};
    };
    if (!post.clientMessageId.empty()) {
        Statement earlier(db_, "SELECT id, text, author_uid FROM messages WHERE chat_id = ? AND client_message_id = ?");
        earlier.with(post.chatId, post.clientMessageId);
        if (earlier.step()) {
            if (earlier.text(1) != post.text || earlier.text(2) != author) return errors::requestIdReused();
            return std::make_pair(read(earlier.integer(0)), Created{false});
        }
    }
    const std::string now = clock::nowIso();
    Statement ins(db_, "INSERT INTO messages (chat_id, author_uid, sent_by, text, client_message_id, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?)");
    ins.bind(1, post.chatId).bind(2, author);
    if (post.sentBy) ins.bind(3, post.sentBy); else ins.bind(3, std::nullopt);
    ins.bind(4, post.text).bind(5, keyOrNull(post.clientMessageId)).bind(6, now);
    ins.run();
    const int64_t id = db_.lastInsertId();
    Statement(db_, "UPDATE chats SET last_message = ?, last_message_at = ? WHERE id = ?").with(post.text, now, post.chatId).run();
    tx.commit();
    return std::make_pair(read(id), Created{true});
}

}  // namespace kelvora
