// Backups and restores of the clinic's database, and the specialties a new database starts with.
// ServiceTest cases run on every backend (in process, on PostgreSQL, under wine); BackupTest
// cases run this build's executable on a SQLite file of their own.
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "store/sqlite/migrations.h"
#include "store/sqlite/sql.h"
#include "test_support.h"

namespace kelvora::testing {
namespace {
namespace fs = std::filesystem;
using std::chrono::system_clock;

const std::regex kBackupName(R"(kelvora-(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})\.(\d{3})Z\.(db|dump))");

// The backups in `folder` under their final names, oldest first.
std::vector<fs::path> backupsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (std::regex_match(entry.path().filename().string(), kBackupName)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

bool partialIn(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().ends_with(".partial")) return true;
    return false;
}

// When a backup started, in milliseconds since 1970, from its name (UTC).
int64_t startedAt(const fs::path& backup) {
    std::smatch m;
    const std::string name = backup.filename().string();
    if (!std::regex_match(name, m, kBackupName)) return -1;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    return int64_t(timegm(&tm)) * 1000 + std::stoi(m[7]);
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::set<int64_t> idsIn(const fs::path& database, const std::string& table) {
    sql::Connection db(database.string());
    sql::Statement q(db, "SELECT id FROM " + table);
    std::set<int64_t> ids;
    while (q.step()) ids.insert(q.integer(0));
    return ids;
}

unsigned modeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// A session token from a service process, the way the portal signs in.
std::string signIn(int port, const std::string& identifier, const std::string& password = kPassword) {
    httplib::Client client("127.0.0.1", port);
    const auto ticket = client.Post("/api/auth/portal-login-ticket",
                                    Json{{"identifier", identifier}, {"password", password}}.dump(), "application/json");
    if (!ticket || ticket->status != 200) return "";
    const auto exchanged = client.Post("/api/auth/portal-login-ticket/exchange",
                                       Json{{"ticket", Json::parse(ticket->body)["ticket"]}}.dump(), "application/json");
    return exchanged && exchanged->status == 200 ? Json::parse(exchanged->body)["token"].get<std::string>() : "";
}

// The specialties an admin command lists: name → (id, doctors).
std::map<std::string, std::pair<int64_t, int>> listed(const std::string& output) {
    std::map<std::string, std::pair<int64_t, int>> out;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        long long id = 0;
        int doctors = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lld\t%d\t%n", &id, &doctors, &used) == 2 && used > 0)
            out[line.substr(size_t(used))] = {id, doctors};
    }
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ServiceTest, ANewDatabaseOffersTheStandardSpecialtiesSoADoctorCanRegister) {
    const Answer list = call("GET", "/api/specialties?page=1&limit=100");
    ASSERT_EQ(list.status, 200);
    std::map<std::string, int64_t> ids;
    for (const auto& s : list.json["data"]) ids[s["name"].get<std::string>()] = s["id"].get<int64_t>();
    EXPECT_EQ(ids.size(), list.json["data"].size()) << "a specialty name is listed twice";
    EXPECT_GE(ids.size(), 25u);
    EXPECT_LE(ids.size(), 40u);
    for (const char* name : {"الطب العام", "الأمراض الداخلية", "طب الأطفال", "أمراض النساء والتوليد", "الجراحة العامة",
                             "جراحة العظام", "أمراض القلب", "الأمراض الجلدية", "طب العيون", "أمراض الأذن والأنف والحنجرة",
                             "الأمراض العصبية", "الطب النفسي", "المسالك البولية", "طب الأسنان"})
        EXPECT_TRUE(ids.count(name)) << name;

    // From registration to sign-in, as a clinic's first doctor does it.
    const Answer registered =
        call("POST", "/api/auth/register/doctor", "",
             Json{{"name", "د. سلمى"}, {"email", "salma@clinic.local"}, {"phone", "0944777666"}, {"password", "secret-1"},
                  {"specialtyId", ids["طب الأطفال"]}, {"experience", 4}, {"consultationFee", 15000}});
    ASSERT_EQ(registered.status, 201) << registered.body;
    const CommandResult published = admin({"publish-doctor", "--identifier", "salma@clinic.local"});
    ASSERT_EQ(published.exitCode, 0) << published.output;
    EXPECT_FALSE(login("salma@clinic.local", "secret-1").empty());
    const Answer doctors = call("GET", "/api/doctors?page=1&limit=100");
    bool shown = false;
    for (const auto& d : doctors.json["data"]) shown = shown || (d["name"] == "د. سلمى" && d["specialty"] == "طب الأطفال");
    EXPECT_TRUE(shown) << doctors.body;
}

TEST_F(ServiceTest, SpecialtiesAdminCommands) {
    auto before = listed(admin({"specialties", "list"}).output);
    ASSERT_TRUE(before.count("الأمراض الداخلية"));
    const auto [usedId, doctors] = before["الأمراض الداخلية"];  // the demo doctor's
    EXPECT_EQ(doctors, 1);

    const CommandResult added = admin({"specialties", "add", "--name", " طب الرياضة "});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(admin({"specialties", "add", "--name", "طب الرياضة"}).exitCode, 0);  // already there: kept once
    auto after = listed(admin({"specialties", "list"}).output);
    EXPECT_EQ(after.size(), before.size() + 1);
    ASSERT_TRUE(after.count("طب الرياضة"));
    const int64_t addedId = after["طب الرياضة"].first;

    const std::string tag = call("GET", "/api/portal/workspace", doctorToken()).header("ETag");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    const std::string used = std::to_string(usedId), added_ = std::to_string(addedId);
    const std::vector<Case> cases = {
        {{"rename", "--id", added_, "--name", "طب الأطفال"}, 1, "another specialty has that name"},
        {{"rename", "--id", "999999", "--name", "اسم"}, 1, "no specialty with that id"},
        {{"remove", "--id", used}, 1, "doctors have this specialty"},
        {{"remove", "--id", "999999"}, 1, "no specialty with that id"},
        {{"add"}, 2, "usage"},
        {{"rename", "--id", used}, 2, "usage"},
        {{"erase", "--id", added_}, 2, "usage"},
        {{"rename", "--id", used, "--name", "الباطنة"}, 0, "renamed"},
        {{"remove", "--id", added_}, 0, "removed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"specialties"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult r = admin(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << c.args[0] << " " << r.output;
    }
    after = listed(admin({"specialties", "list"}).output);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(after.count("طب الرياضة"));
    EXPECT_FALSE(after.count("الأمراض الداخلية"));
    EXPECT_EQ(after["الباطنة"], std::make_pair(usedId, 1));
    // The doctor's desk shows the new name, under a new tag.
    const Answer workspace = call("GET", "/api/portal/workspace", doctorToken());
    EXPECT_NE(workspace.header("ETag"), tag);
    EXPECT_EQ(call("GET", "/api/doctors?page=1&limit=100").json["data"][0]["specialty"], "الباطنة");
}

TEST_F(ServiceTest, BackupCommandWritesACheckedCopyThatCheckDatabaseDates) {
    const fs::path folder = dir / "backups";
    const ServiceCommand& command = ServiceCommand::get();
    const bool postgres = database && database->isPostgres();
    if (!postgres) {
        const CommandResult none = admin({"check-database", "--backup-dir", command.path(folder)});
        EXPECT_TRUE(has(none.output, "backup: none in")) << none.output;
    }
    const CommandResult written = admin({"backup", "--to", command.path(folder)});
    ASSERT_EQ(written.exitCode, 0) << written.output;
    EXPECT_TRUE(has(written.output, "Backup written: ")) << written.output;
    const auto backups = backupsIn(folder);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_FALSE(partialIn(folder));
    EXPECT_TRUE(backups[0].extension() == (postgres ? ".dump" : ".db")) << backups[0];
    EXPECT_LE(std::abs(nowMs() - startedAt(backups[0])), 120000) << backups[0];
    if (!command.windows) EXPECT_EQ(modeOf(backups[0]), 0600u);
    if (postgres) {
        std::ifstream file(backups[0], std::ios::binary);
        char magic[5] = {};
        file.read(magic, 5);
        EXPECT_EQ(std::string(magic, 5), "PGDMP");  // pg_dump's custom format
        return;
    }
    EXPECT_TRUE(has(written.output, "rows: appointments " + std::to_string(demo.appointments))) << written.output;
    const CommandResult copy = command.run({"check-database", "--db", command.path(backups[0])}, dir / "check.txt");
    EXPECT_EQ(copy.exitCode, 0) << copy.output;
    EXPECT_TRUE(has(copy.output, "rows: appointments " + std::to_string(demo.appointments))) << copy.output;
    const CommandResult dated = admin({"check-database", "--backup-dir", command.path(folder)});
    EXPECT_TRUE(has(dated.output, "backup: newest " + backups[0].filename().string() + ", 0.0 hours old")) << dated.output;
}

// Backups and restores driven through this build's executable on a SQLite file.
class BackupTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (IsSkipped()) return;
        if (external() || database->isPostgres()) GTEST_SKIP() << "backups of a SQLite file by this build's executable";
        folder = dir / "backups";
    }

    CommandResult restore(const fs::path& from, const fs::path& into) {
        return ServiceCommand::get().run({"restore", "--from", from.string(), "--db", into.string()}, dir / "restore.txt");
    }

    fs::path folder;
};

TEST_F(BackupTest, BackupsTakenWhileTheClinicWritesAreWholeAndHoldEveryAcknowledgedWrite) {
    // Some weight in the file, so that a copy takes long enough to be caught in the middle.
    {
        sql::Connection db(database->location());
        sql::Statement bulk(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
                                " INSERT INTO messages (chat_id, author_uid, text, created_at)"
                                " SELECT ?, 'demo-patient-1', hex(randomblob(2000)), '2026-01-01T00:00:00.000Z' FROM n");
        bulk.with(demo.chatIds[1]).run();
    }
    // A backup about every 0.7 s, more of them kept than the test waits for.
    auto service = launch(std::nullopt, {"--backup-dir", folder.string(), "--backup-every", "0.0002", "--backup-keep", "20"});
    const int port = service->waitListening();
    ASSERT_GT(port, 0) << service->output();
    const std::string token = signIn(port, "secretary@kelvora.local");
    ASSERT_FALSE(token.empty());

    struct Write {
        std::string table;
        int64_t id;
        int64_t acknowledgedAt;
    };
    std::mutex mutex;
    std::vector<Write> acknowledged;
    std::atomic<bool> stop{false};
    const auto writer = [&](int desk) {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(5, 0);
        const httplib::Headers headers{{"Authorization", "Bearer " + token}};
        for (int n = 0; !stop; ++n) {
            const int k = desk * 100000 + n;
            const bool message = desk == 2;
            std::string path = "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages";
            Json body = {{"text", "رسالة " + std::to_string(k)}, {"clientMessageId", "backup-" + std::to_string(k)}};
            if (!message) {
                // A slot of its own: a minute each from 08:00, over the coming days.
                const int slot = n * 2 + desk, minute = slot % 720;
                char time[8];
                std::snprintf(time, sizeof time, "%02d:%02d", 8 + minute / 60, minute % 60);
                body = walkIn("backup-" + std::to_string(k), time);
                body["patientPhone"] = "0933" + std::to_string(100000 + k);
                body["clinicId"] = std::to_string(demo.clinicIds[0]);
                body["doctorId"] = demo.doctorId;
                body["appointmentDate"] = clock::addDays(clock::todayInClinic(), 20 + slot / 720);
                path = "/api/appointments/walk-in";
            }
            const auto r = client.Post(path, headers, body.dump(), "application/json");
            if (!r) continue;  // cut short by the kill: never acknowledged
            const int64_t at = nowMs();
            if (r->status != 200 && r->status != 201) {
                ADD_FAILURE() << path << " answered " << r->status << " " << r->body;
                continue;
            }
            std::lock_guard lock(mutex);
            const Json id = Json::parse(r->body)["data"]["id"];  // a message's id is text
            acknowledged.push_back({message ? "messages" : "appointments",
                                    id.is_string() ? std::stoll(id.get<std::string>()) : id.get<int64_t>(), at});
        }
    };
    std::vector<std::thread> writers;
    for (int desk = 0; desk < 3; ++desk) writers.emplace_back(writer, desk);

    // Killed outright once three backups are in place and the next one is being written.
    bool killedMidBackup = false;
    for (int i = 0; i < 120000 && !killedMidBackup; ++i) {
        if (backupsIn(folder).size() >= 3 && partialIn(folder)) {
            service->kill();
            killedMidBackup = true;
        }
        if (!killedMidBackup) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (auto& w : writers) w.join();
    ASSERT_TRUE(killedMidBackup) << service->output();

    // Every backup under its final name is whole; a cut-short one kept its temporary name.
    const auto backups = backupsIn(folder);
    ASSERT_GE(backups.size(), 3u);
    for (const auto& backup : backups) {
        const CommandResult check = ServiceCommand::get().run({"check-database", "--db", backup.string()}, dir / "check.txt");
        EXPECT_EQ(check.exitCode, 0) << backup << check.output;
        EXPECT_TRUE(has(check.output, "integrity: ok")) << backup << check.output;
        EXPECT_EQ(modeOf(backup), 0600u) << backup;
    }

    // The newest restored holds every write acknowledged before it started.
    const fs::path newest = backups.back();
    const fs::path restored = dir / "restored.db";
    const CommandResult r = restore(newest, restored);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::set<int64_t> appointments = idsIn(restored, "appointments"), messages = idsIn(restored, "messages");
    size_t before = 0;
    for (const Write& w : acknowledged) {
        if (w.acknowledgedAt >= startedAt(newest)) continue;
        ++before;
        EXPECT_TRUE((w.table == "messages" ? messages : appointments).count(w.id))
            << w.table << " " << w.id << " acknowledged before " << newest.filename() << " is not in it";
    }
    EXPECT_GT(before, 0u) << "no write was acknowledged before the newest backup";
}

TEST_F(BackupTest, AFailedScheduledBackupIsLoggedAndTriedAgainWhileTheServiceGoesOn) {
    // The backup folder cannot be made while a file stands where its parent should be.
    const fs::path blocker = dir / "disk";
    std::ofstream(blocker) << "not a folder";
    auto service = launch(std::nullopt, {"--backup-dir", (blocker / "backups").string(), "--backup-every", "0.0002"});
    const int port = service->waitListening();
    ASSERT_GT(port, 0) << service->output();
    const auto waitFor = [&](const std::string& line) {
        for (int i = 0; i < 30000; ++i) {
            if (has(service->output(), line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    ASSERT_TRUE(waitFor("backup failed, to be tried again at the next round: ")) << service->output();
    fs::remove(blocker);
    ASSERT_TRUE(waitFor("backup written: ")) << service->output();
    EXPECT_FALSE(backupsIn(blocker / "backups").empty());
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/api/specialties");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST_F(BackupTest, RestoreWaitsForTheServiceToStopAndKeepsTheReplacedDatabase) {
    ASSERT_EQ(admin({"backup", "--to", folder.string()}).exitCode, 0);
    const fs::path backup = backupsIn(folder).at(0);
    const int64_t messages = countRows("messages");
    store.reset();
    auto service = launch();
    ASSERT_GT(service->waitListening(), 0) << service->output();
    ASSERT_EQ(admin({"post-message", "--chat", std::to_string(demo.chatIds[0]), "--text", "بعد النسخة"}).exitCode, 0);

    const CommandResult refused = admin({"restore", "--from", backup.string()});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(has(refused.output, "stop it first")) << refused.output;
    EXPECT_EQ(countRows("messages"), messages + 1);

    ASSERT_TRUE(service->interrupt()) << service->output();
    const CommandResult restored = admin({"restore", "--from", backup.string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_EQ(countRows("messages"), messages);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(test\.replaced-\d{8}T\d{6}\.\d{3}Z\.db)")))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << restored.output;
    EXPECT_TRUE(has(restored.output, "kept as " + kept[0].string())) << restored.output;
    EXPECT_EQ(idsIn(kept[0], "messages").size(), size_t(messages + 1));  // its last write, from its WAL too
    // A service starts on the restored file.
    auto again = launch();
    EXPECT_GT(again->waitListening(), 0) << again->output();
}

TEST_F(BackupTest, RestoresABackupOfThePreviousSchemaVersion) {
    // A backup as the previous version wrote it: its schema, a doctor with a specialty of the
    // clinic's own naming, one that is also a standard name, a clinic and a booking for today.
    const fs::path old = dir / "kelvora-previous.db";
    const std::string today = clock::todayInClinic();
    {
        sql::Connection db(old.string());
        sql::migrate(db, 4);
        ASSERT_EQ(sql::schemaVersion(db), 4);
        db.exec("INSERT INTO specialties (id, name) VALUES (1, 'طب الأطفال'), (2, 'طب الأسرة والمجتمع')");
        sql::Statement(db, "INSERT INTO users (id, uid, role, name, email, email_key, phone, phone_key, password_hash, created_at)"
                           " VALUES (1, 'old-doctor', 'doctor', 'د. قديم', 'old@clinic.local', 'old@clinic.local',"
                           " '0944111222', '0944111222', ?, '2026-01-01T00:00:00.000Z')")
            .with(crypto::hashPassword("old-password", crypto::lowestCost()))
            .run();
        db.exec("INSERT INTO doctors (id, user_id, specialty_id, publication_status, workspace_stamp)"
                " VALUES (1, 1, 2, 'approved', 'aaaaaaaaaaaaaaaa');"
                "INSERT INTO clinics (id, doctor_id, name) VALUES (1, 1, 'العيادة');");
        sql::Statement(db, "INSERT INTO appointments (doctor_id, clinic_id, patient_name, appointment_date, appointment_time,"
                           " status, created_at, updated_at) VALUES (1, 1, 'مريض قديم', ?, '10:00', 'confirmed',"
                           " '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')")
            .with(today)
            .run();
    }
    store.reset();
    const CommandResult r = admin({"restore", "--from", old.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(has(r.output, "(schema 4, brought up to " + std::to_string(sql::newestSchemaVersion()) + ")")) << r.output;
    EXPECT_EQ(schemaVersion(), sql::newestSchemaVersion());

    store = openTestStore();
    const std::string token = login("old@clinic.local", "old-password");
    ASSERT_FALSE(token.empty());
    const Answer workspace = call("GET", "/api/portal/workspace", token);
    ASSERT_EQ(workspace.status, 200) << workspace.body;
    EXPECT_TRUE(has(workspace.body, "مريض قديم"));
    EXPECT_TRUE(has(workspace.body, "طب الأسرة والمجتمع"));
    // The standard list joined the clinic's own names without doubling one.
    const auto specialties = listed(admin({"specialties", "list"}).output);
    EXPECT_EQ(specialties.at("طب الأطفال").first, 1);
    EXPECT_EQ(specialties.at("طب الأسرة والمجتمع"), std::make_pair(int64_t(2), 1));
    EXPECT_TRUE(specialties.count("الطب العام"));
}

TEST_F(BackupTest, RestoreRefusesAFileItCannotTrust) {
    ASSERT_EQ(admin({"backup", "--to", folder.string()}).exitCode, 0);
    const fs::path good = backupsIn(folder).at(0);
    const auto copyOf = [&](const std::string& name) {
        fs::copy_file(good, dir / name);
        return dir / name;
    };
    const fs::path damaged = copyOf("damaged.db");
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(2 * 4096);
        file << std::string(3 * 4096, '\x5a');
    }
    const fs::path newer = copyOf("newer.db");
    sql::Connection(newer.string()).exec("PRAGMA user_version = 999");
    const fs::path foreign = dir / "other.db";
    sql::Connection(foreign.string()).exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    const fs::path text = dir / "notes.txt";
    std::ofstream(text) << std::string(10000, 'x');

    const int64_t appointments = countRows("appointments");
    store.reset();
    struct Case {
        fs::path file;
        std::string says;
    };
    for (const Case& c : {Case{damaged, ""}, Case{newer, "newer Kelvora (schema 999"}, Case{foreign, "holds no Kelvora database"},
                          Case{text, ""}, Case{dir / "missing.db", "no backup file at"}}) {
        const CommandResult r = admin({"restore", "--from", c.file.string()});
        EXPECT_EQ(r.exitCode, 1) << c.file << r.output;
        EXPECT_TRUE(has(r.output, c.says)) << c.file << r.output;
        EXPECT_FALSE(has(r.output, "Restored")) << c.file << r.output;
    }
    EXPECT_EQ(countRows("appointments"), appointments);
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_FALSE(has(entry.path().filename().string(), "replaced")) << entry.path();
        EXPECT_FALSE(has(entry.path().filename().string(), "restoring")) << entry.path();
    }
}

#ifdef KELVORA_WITH_POSTGRES
// pg_dump and pg_restore stand-ins on PATH that note what they were given.
TEST(ServiceBackups, PgDumpTakesThePasswordOutsideItsArguments) {
    if (ServiceCommand::get().external) GTEST_SKIP() << "this build's executable only";
    const fs::path dir = fs::temp_directory_path() / crypto::randomId("kelvora-pg-dump-test-");
    fs::create_directories(dir / "bin");
    const auto script = [&](const char* name, const std::string& body) {
        std::ofstream(dir / "bin" / name) << "#!/bin/sh\n" << body;
        fs::permissions(dir / "bin" / name, fs::perms::owner_all);
    };
    script("pg_dump", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../arguments\"\n"
                      "printf '%s' \"$PGPASSWORD\" > \"$(dirname \"$0\")/../password\"\n"
                      "for a; do case \"$a\" in --file=*) printf PGDMP > \"${a#--file=}\";; esac; done\n");
    script("pg_restore", "exit 0\n");
    const std::string path = std::getenv("PATH");
    setenv("PATH", (dir / "bin").string().append(":").append(path).c_str(), 1);
    const CommandResult r = ServiceCommand::get().run(
        {"backup", "--to", (dir / "backups").string(), "--db", "postgresql://clinic:s3cret-word@db.local:5433/kelvora?sslmode=require"},
        dir / "output.txt");
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::stringstream arguments, password;
    arguments << std::ifstream(dir / "arguments").rdbuf();
    password << std::ifstream(dir / "password").rdbuf();
    EXPECT_FALSE(has(arguments.str(), "s3cret")) << arguments.str();
    EXPECT_EQ(password.str(), "s3cret-word");
    for (const char* setting : {"--format=custom", "host='db.local'", "port='5433'", "user='clinic'", "dbname='kelvora'", "sslmode='require'"})
        EXPECT_TRUE(has(arguments.str(), setting)) << setting << "\n" << arguments.str();
    EXPECT_EQ(backupsIn(dir / "backups").size(), 1u);
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace kelvora::testing
