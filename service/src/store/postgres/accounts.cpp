// Accounts of every role: sign-in lookups, registration, admin switches, specialties.
#include "store/postgres/store.h"

#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/rules.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::kUserColumns;
using pg::keyOrNull;
using pg::readUser;

std::optional<User> PostgresStore::userById(Connection& db, int64_t id) {
    Rows q = db.query(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = $1", id);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> PostgresStore::userByUid(Connection& db, const std::string& uid) {
    Rows q = db.query(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.uid = $1", uid);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> PostgresStore::findUserByLogin(const std::string& emailKey, const std::string& phoneDigits) {
    auto c = pool_.acquire();
    Rows q = c->query(std::string("SELECT ") + kUserColumns +
                          " FROM users u WHERE ($1 <> '' AND u.email_key = $1) OR ($2 <> '' AND u.phone_key = $2)"
                          " ORDER BY u.id LIMIT 1",
                      emailKey, phoneDigits);
    if (!q.step()) return std::nullopt;
    return readUser(q);
}

std::optional<User> PostgresStore::findUserByUid(const std::string& uid) {
    auto c = pool_.acquire();
    return userByUid(*c, uid);
}

std::optional<int64_t> PostgresStore::doctorIdForUser(const std::string& uid) {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT d.id FROM doctors d JOIN users u ON u.id = d.user_id WHERE u.uid = $1", uid);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

Result<User> PostgresStore::insertUser(Connection& db, const NewAccount& account) {
    const std::string emailKey = rules::emailKey(account.email);
    const std::string phoneKey = rules::phoneKey(account.phone);
    Rows taken = db.query("SELECT 1 FROM users WHERE ($1 <> '' AND email_key = $1) OR ($2 <> '' AND phone_key = $2)",
                          emailKey, phoneKey);
    if (taken.step()) return Refusal::ValueInUse;
    const std::string uid = account.uid.empty() ? crypto::randomId("usr-") : account.uid;
    Rows ins = db.query("INSERT INTO users (uid, role, name, email, email_key, phone, phone_key, password_hash, created_at)"
                        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                        uid, toText(account.role), account.name, rules::trim(account.email), keyOrNull(emailKey),
                        rules::trim(account.phone), keyOrNull(phoneKey), account.passwordHash, clock::nowIso());
    ins.step();
    return *userById(db, ins.integer(0));
}

Result<User> PostgresStore::createAccount(const NewAccount& account) {
    return write([&](Connection& db) { return insertUser(db, account); });
}

Result<User> PostgresStore::createDoctorAccount(const NewAccount& account, const NewDoctor& doctor) {
    return write([&](Connection& db) -> Result<User> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = $1", doctor.specialtyId).step())
            return Refusal::SpecialtyNotFound;
        auto user = insertUser(db, account);
        if (!user.ok()) return user;
        db.query("INSERT INTO doctors (user_id, specialty_id, experience, consultation_fee, workspace_stamp)"
                 " VALUES ($1, $2, $3, $4, $5)",
                 user.value().id, doctor.specialtyId, doctor.experience, doctor.consultationFee, rows::newWorkspaceStamp());
        return user;
    });
}

Result<User> PostgresStore::createSecretaryAccount(const NewAccount& account, int64_t doctorId) {
    return write([&](Connection& db) -> Result<User> {
        if (!db.query("SELECT 1 FROM doctors d JOIN users u ON u.id = d.user_id WHERE d.id = $1 AND NOT u.disabled",
                      doctorId)
                 .step())
            return Refusal::DoctorNotFound;
        auto user = insertUser(db, account);
        if (!user.ok()) return user;
        const std::string now = clock::nowIso();
        db.query("INSERT INTO secretary_links (secretary_user_id, doctor_id, status, created_at, updated_at)"
                 " VALUES ($1, $2, $3, $4, $4)",
                 user.value().id, doctorId, toText(SecretaryStatus::Pending), now);
        return user;
    });
}

Result<Done> PostgresStore::setDisabled(const std::string& uid, bool disabled) {
    return write([&](Connection& db) -> Result<Done> {
        if (db.query("UPDATE users SET disabled = $1 WHERE uid = $2", disabled, uid).affected() == 0)
            return Refusal::NotFound;
        return Done{};
    });
}

Result<int> PostgresStore::endSessions(const std::string& uid) {
    return write([&](Connection& db) -> Result<int> {
        return int(db.query("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE uid = $1)", uid).affected());
    });
}

Result<Done> PostgresStore::setPublication(const std::string& doctorUid, PublicationStatus status) {
    return write([&](Connection& db) -> Result<Done> {
        if (db.query("UPDATE doctors SET publication_status = $1, workspace_stamp = $2"
                     " WHERE user_id = (SELECT id FROM users WHERE uid = $3)",
                     toText(status), rows::newWorkspaceStamp(), doctorUid)
                .affected() == 0)
            return Refusal::DoctorNotFound;
        return Done{};
    });
}

Result<Specialty> PostgresStore::createSpecialty(const std::string& name) {
    return write([&](Connection& db) -> Result<Specialty> {
        // The name is unique: a second service adding the same one at once gets the stored row.
        Rows q = db.query("INSERT INTO specialties (name) VALUES ($1) ON CONFLICT (name) DO UPDATE SET name = EXCLUDED.name"
                          " RETURNING id",
                          name);
        q.step();
        return Specialty{q.integer(0), name};
    });
}

std::vector<SpecialtyUse> PostgresStore::specialtyUses() {
    auto c = pool_.acquire();
    Rows q = c->query("SELECT s.id, s.name, (SELECT COUNT(*) FROM doctors d WHERE d.specialty_id = s.id)"
                      " FROM specialties s ORDER BY s.name, s.id");
    std::vector<SpecialtyUse> out;
    while (q.step()) out.push_back({{q.integer(0), q.text(1)}, int(q.integer(2))});
    return out;
}

Result<Specialty> PostgresStore::renameSpecialty(int64_t id, const std::string& name) {
    return write([&](Connection& db) -> Result<Specialty> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = $1", id).step()) return Refusal::SpecialtyNotFound;
        if (db.query("SELECT 1 FROM specialties WHERE name = $1 AND id <> $2", name, id).step()) return Refusal::ValueInUse;
        db.query("UPDATE specialties SET name = $1 WHERE id = $2", name, id);
        // The doctors' Workspace shows the specialty's name.
        std::vector<int64_t> ids;
        Rows doctors = db.query("SELECT id FROM doctors WHERE specialty_id = $1", id);
        while (doctors.step()) ids.push_back(doctors.integer(0));
        for (int64_t doctorId : ids) touchWorkspace(db, doctorId);
        return Specialty{id, name};
    });
}

Result<Done> PostgresStore::removeSpecialty(int64_t id) {
    return write([&](Connection& db) -> Result<Done> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = $1", id).step()) return Refusal::SpecialtyNotFound;
        if (db.query("SELECT 1 FROM doctors WHERE specialty_id = $1 LIMIT 1", id).step()) return Refusal::ValueInUse;
        db.query("DELETE FROM specialties WHERE id = $1", id);
        return Done{};
    });
}

}  // namespace kelvora
