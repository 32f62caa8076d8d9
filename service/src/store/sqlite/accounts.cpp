// Accounts of every role: sign-in lookups, registration, admin switches, specialties.
#include "store/sqlite/store.h"

#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/errors.h"
#include "domain/rules.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::readUser;
using sql::kUserColumns;
using sql::keyOrNull;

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

std::optional<User> SqliteStore::userByUid(const std::string& uid) {
    Statement q(db_, std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.uid = ?");
    q.with(uid);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> SqliteStore::findUserByUid(const std::string& uid) {
    Lock lock(mutex_);
    return userByUid(uid);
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
    const std::string phoneKey = rules::phoneKey(account.phone);
    Statement taken(db_, "SELECT 1 FROM users WHERE (? <> '' AND email_key = ?) OR (? <> '' AND phone_key = ?)");
    taken.with(emailKey, emailKey, phoneKey, phoneKey);
    if (taken.step()) return Refusal::ValueInUse;
    const std::string uid = account.uid.empty() ? crypto::randomId("usr-") : account.uid;
    Statement ins(db_,
                  "INSERT INTO users (uid, role, name, email, email_key, phone, phone_key, password_hash, created_at)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.with(uid, toText(account.role), account.name, rules::trim(account.email), keyOrNull(emailKey), rules::trim(account.phone),
             keyOrNull(phoneKey), account.passwordHash, clock::nowIso());
    try {
        ins.run();
    } catch (const sql::Error& e) {
        if (e.isConstraint()) return Refusal::ValueInUse;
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
    if (!specialty.step()) return Refusal::SpecialtyNotFound;
    auto user = insertUser(account);
    if (!user.ok()) return user;
    Statement ins(db_, "INSERT INTO doctors (user_id, specialty_id, experience, consultation_fee, workspace_stamp)"
                       " VALUES (?, ?, ?, ?, ?)");
    ins.with(user.value().id, doctor.specialtyId, doctor.experience, doctor.consultationFee, rows::newWorkspaceStamp())
        .run();
    tx.commit();
    return user;
}

Result<User> SqliteStore::createSecretaryAccount(const NewAccount& account, int64_t doctorId) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement doctor(db_, "SELECT 1 FROM doctors d JOIN users u ON u.id = d.user_id WHERE d.id = ? AND u.disabled = 0");
    doctor.with(doctorId);
    if (!doctor.step()) return Refusal::DoctorNotFound;
    auto user = insertUser(account);
    if (!user.ok()) return user;
    const std::string now = clock::nowIso();
    Statement link(db_, "INSERT INTO secretary_links (secretary_user_id, doctor_id, status, created_at, updated_at)"
                        " VALUES (?, ?, ?, ?, ?)");
    link.with(user.value().id, doctorId, toText(SecretaryStatus::Pending), now, now).run();
    tx.commit();
    return user;
}

Result<Done> SqliteStore::setDisabled(const std::string& uid, bool disabled) {
    Lock lock(mutex_);
    Statement q(db_, "UPDATE users SET disabled = ? WHERE uid = ?");
    q.with(disabled, uid).run();
    if (db_.changes() == 0) return Refusal::NotFound;
    return Done{};
}

Result<int> SqliteStore::endSessions(const std::string& uid) {
    Lock lock(mutex_);
    Statement q(db_, "DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE uid = ?)");
    q.with(uid).run();
    return db_.changes();
}

Result<Done> SqliteStore::setPublication(const std::string& doctorUid, PublicationStatus status) {
    Lock lock(mutex_);
    Statement q(db_, "UPDATE doctors SET publication_status = ?, workspace_stamp = ?"
                     " WHERE user_id = (SELECT id FROM users WHERE uid = ?)");
    q.with(toText(status), rows::newWorkspaceStamp(), doctorUid).run();
    if (db_.changes() == 0) return Refusal::DoctorNotFound;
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

std::vector<SpecialtyUse> SqliteStore::specialtyUses() {
    Lock lock(mutex_);
    Statement q(db_, "SELECT s.id, s.name, (SELECT COUNT(*) FROM doctors d WHERE d.specialty_id = s.id)"
                     " FROM specialties s ORDER BY s.name, s.id");
    std::vector<SpecialtyUse> out;
    while (q.step()) out.push_back({{q.integer(0), q.text(1)}, int(q.integer(2))});
    return out;
}

Result<Specialty> SqliteStore::renameSpecialty(int64_t id, const std::string& name) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement known(db_, "SELECT 1 FROM specialties WHERE id = ?");
    if (!known.with(id).step()) return Refusal::SpecialtyNotFound;
    Statement taken(db_, "SELECT 1 FROM specialties WHERE name = ? AND id <> ?");
    if (taken.with(name, id).step()) return Refusal::ValueInUse;
    Statement(db_, "UPDATE specialties SET name = ? WHERE id = ?").with(name, id).run();
    // The doctors' Workspace shows the specialty's name.
    Statement doctors(db_, "SELECT id FROM doctors WHERE specialty_id = ?");
    doctors.with(id);
    std::vector<int64_t> ids;
    while (doctors.step()) ids.push_back(doctors.integer(0));
    for (int64_t doctorId : ids) touchWorkspace(doctorId);
    tx.commit();
    return Specialty{id, name};
}

Result<Done> SqliteStore::removeSpecialty(int64_t id) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement known(db_, "SELECT 1 FROM specialties WHERE id = ?");
    if (!known.with(id).step()) return Refusal::SpecialtyNotFound;
    Statement used(db_, "SELECT 1 FROM doctors WHERE specialty_id = ? LIMIT 1");
    if (used.with(id).step()) return Refusal::ValueInUse;
    Statement(db_, "DELETE FROM specialties WHERE id = ?").with(id).run();
    tx.commit();
    return Done{};
}

}  // namespace kelvora
