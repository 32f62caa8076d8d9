#include "store/sqlite/migrations.h"

#include <algorithm>
#include <array>

#include "store/standard_medical_fields.h"

namespace kelvora::sql {
namespace {

constexpr const char* kMigration1 = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL CHECK (role IN ('doctor', 'secretary', 'patient', 'support')),
  name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  email_key TEXT UNIQUE,
  phone TEXT NOT NULL DEFAULT '',
  phone_key TEXT UNIQUE,
  password_hash TEXT NOT NULL DEFAULT '',
  disabled INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE specialties (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);

CREATE TABLE doctors (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL UNIQUE REFERENCES users(id),
  specialty_id INTEGER NOT NULL REFERENCES specialties(id),
  experience REAL NOT NULL DEFAULT 0,
  gender TEXT,
  bio TEXT NOT NULL DEFAULT '',
  consultation_fee REAL NOT NULL DEFAULT 0,
  fee_currency TEXT NOT NULL DEFAULT 'SYP',
  appointment_duration INTEGER NOT NULL DEFAULT 30,
  publication_status TEXT NOT NULL DEFAULT 'pending'
);

CREATE TABLE clinics (
  id INTEGER PRIMARY KEY,
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  position INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL,
  governorate TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  latitude REAL,
  longitude REAL,
  extra TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX clinics_doctor ON clinics(doctor_id, position);

CREATE TABLE shifts (
  id INTEGER PRIMARY KEY,
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  clinic_id INTEGER NOT NULL REFERENCES clinics(id),
  position INTEGER NOT NULL DEFAULT 0,
  days TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  secretaries TEXT NOT NULL DEFAULT '[]',
  extra TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX shifts_doctor ON shifts(doctor_id, position);

CREATE TABLE secretary_links (
  id INTEGER PRIMARY KEY,
  secretary_user_id INTEGER NOT NULL UNIQUE REFERENCES users(id),
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'removed')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX secretary_links_doctor ON secretary_links(doctor_id, status);

CREATE TABLE appointments (
  id INTEGER PRIMARY KEY,
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  clinic_id INTEGER NOT NULL REFERENCES clinics(id),
  patient_user_id INTEGER REFERENCES users(id),
  patient_name TEXT NOT NULL,
  patient_phone TEXT NOT NULL DEFAULT '',
  patient_phone_key TEXT NOT NULL DEFAULT '',
  patient_email TEXT NOT NULL DEFAULT '',
  patient_age INTEGER,
  patient_gender TEXT NOT NULL DEFAULT '',
  patient_notes TEXT NOT NULL DEFAULT '',
  appointment_date TEXT NOT NULL,
  appointment_time TEXT NOT NULL,
  status TEXT NOT NULL,
  status_note TEXT NOT NULL DEFAULT '',
  walk_in INTEGER NOT NULL DEFAULT 0,
  client_request_id TEXT,
  request_fingerprint TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX appointments_doctor_date ON appointments(doctor_id, appointment_date, appointment_time);
CREATE INDEX appointments_clinic ON appointments(clinic_id);
CREATE INDEX appointments_patient_phone ON appointments(doctor_id, patient_phone_key);
CREATE UNIQUE INDEX appointments_request ON appointments(doctor_id, client_request_id)
  WHERE client_request_id IS NOT NULL;
-- One doctor sees one patient at a time: a slot is taken by every booking that is not cancelled.
CREATE UNIQUE INDEX appointments_slot ON appointments(doctor_id, appointment_date, appointment_time)
  WHERE status <> 'cancelled';

CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  token_digest TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE login_tickets (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  ticket_digest TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL
);

CREATE TABLE chats (
  id INTEGER PRIMARY KEY,
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  type TEXT NOT NULL CHECK (type IN ('patient', 'support')),
  patient_user_id INTEGER REFERENCES users(id),
  last_message TEXT NOT NULL DEFAULT '',
  last_message_at TEXT,
  created_at TEXT NOT NULL
);
CREATE UNIQUE INDEX chats_patient ON chats(doctor_id, patient_user_id) WHERE type = 'patient';
CREATE UNIQUE INDEX chats_support ON chats(doctor_id) WHERE type = 'support';

CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  chat_id INTEGER NOT NULL REFERENCES chats(id),
  author_uid TEXT NOT NULL,
  sent_by INTEGER REFERENCES users(id),
  text TEXT NOT NULL,
  client_message_id TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX messages_chat ON messages(chat_id, id);
CREATE UNIQUE INDEX messages_client_id ON messages(chat_id, client_message_id) WHERE client_message_id IS NOT NULL;
)sql";

// A weekly template keeps the id its client made for it, so that a replayed list (the answer to
// the first save was lost) updates the stored template instead of adding it a second time.
constexpr const char* kMigration2 = R"sql(
ALTER TABLE shifts ADD COLUMN client_id TEXT;
CREATE UNIQUE INDEX shifts_client_id ON shifts(doctor_id, client_id) WHERE client_id IS NOT NULL;
)sql";

// Account phones compare with the country's calling code read as the national 0 ("+963 944…"
// and "0944…" are one number). A key that would now clash with another account's keeps its
// old form rather than stop the upgrade; that account still signs in with its e-mail.
constexpr const char* kMigration3 = R"sql(
UPDATE OR IGNORE users SET phone_key = '0' || substr(phone_key, 6) WHERE phone_key LIKE '00963_%';
UPDATE OR IGNORE users SET phone_key = '0' || substr(phone_key, 4) WHERE phone_key LIKE '963_%';
)sql";

// What a doctor's Workspace answer is tagged with: renewed by every write that changes it, so a
// desk's reload with an unchanged tag is answered without the body.
constexpr const char* kMigration4 = R"sql(
ALTER TABLE doctors ADD COLUMN workspace_stamp TEXT NOT NULL DEFAULT '';
UPDATE doctors SET workspace_stamp = lower(hex(randomblob(8)));
)sql";

// Changes that replace a record's value (a booking's status, a doctor's template list), sent with
// the id their desk made for them: which ones were applied to which record, by which desk, made
// when by the desk's clock (domain/replay.h). A record is "appointment:<id>" or "shifts".
constexpr const char* kMigration5 = R"sql(
CREATE TABLE applied_changes (
  id INTEGER PRIMARY KEY,
  doctor_id INTEGER NOT NULL REFERENCES doctors(id),
  record TEXT NOT NULL,
  change_id TEXT NOT NULL,
  desk TEXT NOT NULL,
  made_at INTEGER,
  applied_at TEXT NOT NULL
);
CREATE UNIQUE INDEX applied_changes_id ON applied_changes(doctor_id, record, change_id);
CREATE INDEX applied_changes_desk ON applied_changes(doctor_id, record, desk);
)sql";


// A new database can take a doctor's registration at once: the standard specialties, each
// added where no specialty of that name exists.
constexpr const char* kMigration6 = "INSERT OR IGNORE INTO specialties (name) VALUES " KELVORA_STANDARD_SPECIALTIES ";";

constexpr std::array<const char*, 6> kMigrations{kMigration1, kMigration2, kMigration3,
                                                 kMigration4, kMigration5, kMigration6};

}  // namespace

int newestSchemaVersion() { return int(kMigrations.size()); }

int schemaVersion(Connection& db) {
    Statement q(db, "PRAGMA user_version");
    return q.step() ? int(q.integer(0)) : 0;
}

void migrate(Connection& db, int target) {
    const int current = schemaVersion(db);
    if (current > int(kMigrations.size()))
        throw Error("database schema is newer than this program (version " + std::to_string(current) + ")", 0);
    for (int version = current + 1; version <= std::min(target, int(kMigrations.size())); ++version) {
        Transaction tx(db);
        db.exec(kMigrations[size_t(version - 1)]);
        // user_version takes no bound parameter; the value is our own constant.
        db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
        tx.commit();
    }
}

}  // namespace kelvora::sql
