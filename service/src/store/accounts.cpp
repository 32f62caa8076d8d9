// Accounts of every role: sign-in lookups, registration, admin switches, specialties.
#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/rules.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

namespace {

const std::string kSelectUser = std::string("SELECT ") + rows::kUserColumns + " FROM users u ";

}  // namespace

std::optional<User> SqlStore::userById(Database& db, int64_t id) {
    db::Rows q = db.query(kSelectUser + "WHERE u.id = ?", id);
    if (!q.step()) return std::nullopt;
    return rows::readUser(q);
}

std::optional<User> SqlStore::userByUid(Database& db, const std::string& uid) {
    db::Rows q = db.query(kSelectUser + "WHERE u.uid = ?", uid);
    if (!q.step()) return std::nullopt;
    return rows::readUser(q);
}

std::optional<User> SqlStore::findUserByLogin(const std::string& emailKey, const std::string& phoneDigits) {
    return read([&](Database& db) -> std::optional<User> {
        db::Rows q = db.query(kSelectUser + "WHERE (? <> '' AND u.email_key = ?) OR (? <> '' AND u.phone_key = ?)"
                                            " ORDER BY u.id LIMIT 1",
                              emailKey, emailKey, phoneDigits, phoneDigits);
        if (!q.step()) return std::nullopt;
        return rows::readUser(q);
    });
}

std::optional<User> SqlStore::findUserByUid(const std::string& uid) {
    return read([&](Database& db) { return userByUid(db, uid); });
}

std::optional<int64_t> SqlStore::doctorIdForUser(const std::string& uid) {
    return read([&](Database& db) -> std::optional<int64_t> {
        db::Rows q = db.query("SELECT d.id FROM doctors d JOIN users u ON u.id = d.user_id WHERE u.uid = ?", uid);
        if (!q.step()) return std::nullopt;
        return q.integer(0);
    });
}

Result<User> SqlStore::insertUser(Database& db, const NewAccount& account) {
    const std::string emailKey = rules::emailKey(account.email);
    const std::string phoneKey = rules::phoneKey(account.phone);
    if (db.query("SELECT 1 FROM users WHERE (? <> '' AND email_key = ?) OR (? <> '' AND phone_key = ?)", emailKey,
                 emailKey, phoneKey, phoneKey)
            .step())
        return Refusal::ValueInUse;
    const std::string uid = account.uid.empty() ? crypto::randomId("usr-") : account.uid;
    // A key taken after all (the same uid given twice) inserts nothing: the value is in use.
    db::Rows ins = db.query("INSERT INTO users (uid, role, name, email, email_key, phone, phone_key, password_hash,"
                            " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
                            uid, toText(account.role), account.name, rules::trim(account.email), rows::keyOrNull(emailKey),
                            rules::trim(account.phone), rows::keyOrNull(phoneKey), account.passwordHash,
                            clock::nowIso());
    if (!ins.step()) return Refusal::ValueInUse;
    return *userById(db, ins.integer(0));
}

Result<User> SqlStore::createAccount(const NewAccount& account) {
    return write([&](Database& db) { return insertUser(db, account); });
}

Result<User> SqlStore::createDoctorAccount(const NewAccount& account, const NewDoctor& doctor) {
    return write([&](Database& db) -> Result<User> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = ?", doctor.specialtyId).step())
            return Refusal::SpecialtyNotFound;
        auto user = insertUser(db, account);
        if (!user.ok()) return user;
        db.run("INSERT INTO doctors (user_id, specialty_id, experience, consultation_fee, workspace_stamp)"
               " VALUES (?, ?, ?, ?, ?)",
               user.value().id, doctor.specialtyId, doctor.experience, doctor.consultationFee, rows::newWorkspaceStamp());
        return user;
    });
}

Result<User> SqlStore::createSecretaryAccount(const NewAccount& account, int64_t doctorId) {
    return write([&](Database& db) -> Result<User> {
        if (!db.query("SELECT 1 FROM doctors d JOIN users u ON u.id = d.user_id WHERE d.id = ? AND NOT u.disabled",
                      doctorId)
                 .step())
            return Refusal::DoctorNotFound;
        auto user = insertUser(db, account);
        if (!user.ok()) return user;
        const std::string now = clock::nowIso();
        db.run("INSERT INTO secretary_links (secretary_user_id, doctor_id, status, created_at, updated_at)"
               " VALUES (?, ?, ?, ?, ?)",
               user.value().id, doctorId, toText(SecretaryStatus::Pending), now, now);
        return user;
    });
}

Result<Done> SqlStore::setDisabled(const std::string& uid, bool disabled) {
    return write([&](Database& db) -> Result<Done> {
        if (db.run("UPDATE users SET disabled = ? WHERE uid = ?", disabled, uid) == 0) return Refusal::NotFound;
        return Done{};
    });
}

Result<int> SqlStore::endSessions(const std::string& uid) {
    return write([&](Database& db) -> Result<int> {
        return int(db.run("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE uid = ?)", uid));
    });
}

Result<Done> SqlStore::setPublication(const std::string& doctorUid, PublicationStatus status) {
    return write([&](Database& db) -> Result<Done> {
        if (db.run("UPDATE doctors SET publication_status = ?, workspace_stamp = ?"
                   " WHERE user_id = (SELECT id FROM users WHERE uid = ?)",
                   toText(status), rows::newWorkspaceStamp(), doctorUid) == 0)
            return Refusal::DoctorNotFound;
        return Done{};
    });
}

Result<Specialty> SqlStore::createSpecialty(const std::string& name) {
    // The name is unique: a second service adding the same one at once runs again and finds it.
    return write([&](Database& db) -> Result<Specialty> {
        db::Rows existing = db.query("SELECT id FROM specialties WHERE name = ?", name);
        if (existing.step()) return Specialty{existing.integer(0), name};
        db::Rows ins = db.query("INSERT INTO specialties (name) VALUES (?) RETURNING id", name);
        ins.step();
        return Specialty{ins.integer(0), name};
    });
}

std::vector<SpecialtyUse> SqlStore::specialtyUses() {
    return read([&](Database& db) {
        db::Rows q = db.query("SELECT s.id, s.name, (SELECT COUNT(*) FROM doctors d WHERE d.specialty_id = s.id)"
                              " FROM specialties s ORDER BY s.name, s.id");
        std::vector<SpecialtyUse> out;
        while (q.step()) out.push_back({{q.integer(0), q.text(1)}, int(q.integer(2))});
        return out;
    });
}

Result<Specialty> SqlStore::renameSpecialty(int64_t id, const std::string& name) {
    return write([&](Database& db) -> Result<Specialty> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = ?", id).step()) return Refusal::SpecialtyNotFound;
        if (db.query("SELECT 1 FROM specialties WHERE name = ? AND id <> ?", name, id).step()) return Refusal::ValueInUse;
        db.run("UPDATE specialties SET name = ? WHERE id = ?", name, id);
        // The doctors' Workspace shows the specialty's name.
        std::vector<int64_t> ids;
        db::Rows doctors = db.query("SELECT id FROM doctors WHERE specialty_id = ?", id);
        while (doctors.step()) ids.push_back(doctors.integer(0));
        for (int64_t doctorId : ids) touchWorkspace(db, doctorId);
        return Specialty{id, name};
    });
}

Result<Done> SqlStore::removeSpecialty(int64_t id) {
    return write([&](Database& db) -> Result<Done> {
        if (!db.query("SELECT 1 FROM specialties WHERE id = ?", id).step()) return Refusal::SpecialtyNotFound;
        if (db.query("SELECT 1 FROM doctors WHERE specialty_id = ? LIMIT 1", id).step()) return Refusal::ValueInUse;
        db.run("DELETE FROM specialties WHERE id = ?", id);
        return Done{};
    });
}

}  // namespace kelvora
