// CORS, request limits, browser-mode files, schema versions and the pure rules.
#include "test_support.h"

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "domain/clock.h"
#include "domain/rules.h"
#include "http/static_files.h"
#include "store/open.h"

namespace kelvora::testing {
namespace {

TEST_F(ServiceTest, CorsAnswersOnlyTheHostAndConfiguredOrigins) {
    config.allowedOrigins = {"http://localhost:5173"};
    const httplib::Headers preflight = {{"Access-Control-Request-Method", "PATCH"},
                                        {"Access-Control-Request-Headers", "authorization,content-type"}};
    for (const std::string origin : {"kelvora://localhost", "http://localhost:5173"}) {
        httplib::Headers h = preflight;
        h.emplace("Origin", origin);
        const Answer a = callRaw("OPTIONS", "/api/appointments/1/status", "", h);
        EXPECT_EQ(a.status, 204) << origin;
        EXPECT_EQ(a.header("Access-Control-Allow-Origin"), origin);
        EXPECT_EQ(a.header("Vary"), "Origin");
        EXPECT_NE(a.header("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
        EXPECT_NE(a.header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
        EXPECT_NE(a.header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
    }
    httplib::Headers foreign = preflight;
    foreign.emplace("Origin", "https://evil.example");
    const Answer refused = callRaw("OPTIONS", "/api/appointments/1/status", "", foreign);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "");
    const Answer plain = call("GET", "/api/auth/google/config", "", std::nullopt, {{"Origin", "https://evil.example"}});
    EXPECT_EQ(plain.header("Access-Control-Allow-Origin"), "");
    const Answer host = call("GET", "/api/auth/google/config", "", std::nullopt, {{"Origin", "kelvora://localhost"}});
    EXPECT_EQ(host.header("Access-Control-Allow-Origin"), "kelvora://localhost");
}

TEST_F(ServiceTest, CrossOriginSimpleRequestsAreRefusedBeforeTheyDoAnything) {
    const std::string registration =
        Json{{"name", "Evil"}, {"email", "evil@kelvora.local"}, {"phone", "0999000444"}, {"password", "secret1"},
             {"requestedDoctorId", demo.doctorId}}.dump();
    const httplib::Headers evil = {{"Origin", "http://evil.example"}};
    RawConnection conn = raw();
    ASSERT_TRUE(conn.send(head("POST /api/auth/register/secretary",
                               "Origin: http://evil.example\r\nContent-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(registration.size()) + "\r\n") +
                          registration));
    const auto a = conn.answer();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 403);
    EXPECT_EQ(a->error(), "Origin not allowed");
    // Failed sign-ins from a foreign page count against nobody.
    for (int i = 0; i < 8; ++i) {
        const Answer wrong = call("POST", "/api/auth/portal-login-ticket", "",
                                  Json{{"identifier", "doctor@kelvora.local"}, {"password", "wrong"}}, evil);
        EXPECT_EQ(wrong.status, 403);
    }
    EXPECT_FALSE(doctorToken().empty());
    EXPECT_EQ(call("GET", "/api/auth/google/config", "", std::nullopt, evil).status, 403);
    // The same registration from the portal itself goes through.
    EXPECT_EQ(callRaw("POST", "/api/auth/register/secretary", registration, {{"Origin", "kelvora://localhost"}}).status, 201);
}

TEST_F(ServiceTest, AcceptsEveryOriginThePortalSendsFrom) {
    config.allowedOrigins = {"https://desk.clinic.example"};
    start();
    const std::string self = "http://127.0.0.1:" + std::to_string(port());
    const struct {
        std::string origin;
        std::string host;
    } cases[] = {
        {"", "127.0.0.1:" + std::to_string(port())},                       // no Origin: a same-origin GET
        {self, "127.0.0.1:" + std::to_string(port())},                     // browser mode, from the service's own origin
        {"http://localhost:" + std::to_string(port()), "localhost:" + std::to_string(port())},
        {"kelvora://localhost", "127.0.0.1:" + std::to_string(port())},    // the desktop host
        {"https://desk.clinic.example", "desk.clinic.example"},            // a configured origin
        {self, "127.0.0.1:" + std::to_string(port())},                     // the dev server's proxy: Origin set to the API origin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin + " at " + c.host);
        std::string extra = "Host: " + c.host + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n";
        if (!c.origin.empty()) extra += "Origin: " + c.origin + "\r\n";
        RawConnection conn = raw();
        ASSERT_TRUE(conn.send("POST /api/chats/support HTTP/1.1\r\n" + extra + "\r\n{}"));
        const auto a = conn.answer();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->status, 401);  // past the origin and host checks, stopped for want of a token
        EXPECT_EQ(a->error(), "Authentication required");
    }
}

TEST_F(ServiceTest, RefusesHostNamesThatAreNotTheServices) {
    start();
    const std::string p = ":" + std::to_string(port());
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"evil.example" + p, 403},
        {"rebound.attacker.test", 403},
        {"127.0.0.1.evil.example" + p, 403},
        {"[::1]" + p, 200},
        {"localhost", 200},
        {"192.168.1.20" + p, 200},  // an address cannot be re-pointed by DNS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        RawConnection conn = raw();
        ASSERT_TRUE(conn.send("GET /api/auth/google/config HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n"));
        const auto a = conn.answer();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->status, c.status);
        if (c.status == 403) EXPECT_EQ(a->error(), "Host not allowed");
    }
}

TEST_F(ServiceTest, BodiesMustBeJson) {
    const std::string body = Json{{"identifier", "doctor@kelvora.local"}, {"password", kPassword}}.dump();
    for (const std::string type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""}) {
        SCOPED_TRACE(type);
        std::string extra = "Content-Length: " + std::to_string(body.size()) + "\r\n";
        if (!type.empty()) extra += "Content-Type: " + type + "\r\n";
        RawConnection conn = raw();
        ASSERT_TRUE(conn.send(head("POST /api/auth/portal-login-ticket", extra) + body));
        const auto a = conn.answer();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->status, 415);
        EXPECT_EQ(a->error(), "Unsupported media type");
    }
    EXPECT_EQ(callRaw("POST", "/api/auth/portal-login-ticket", body, {{"Content-Type", "application/json; charset=utf-8"}}).status,
              200);
    // Without a body no type is needed: approving a secretary sends none.
    EXPECT_EQ(call("POST", "/api/secretaries/demo-secretary-2/approve", doctorToken()).status, 200);
}

TEST_F(ServiceTest, SecondServiceCannotTakeAPortInUse) {
    start();
    if (external()) {
        const auto other = launch(port());
        EXPECT_EQ(other->waitExit(60000), std::optional<int>(1)) << other->output();
        return;
    }
    ServiceConfig second = config;
    second.port = port();
    Service other(second, *store);
    EXPECT_EQ(other.bind(), -1);
}

TEST_F(ServiceTest, MalformedOversizedAndUnknownRequests) {
    const std::string token = doctorToken();
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    const Answer malformed = callRaw("POST", "/api/appointments/walk-in", "{not json", auth);
    EXPECT_EQ(malformed.status, 400);
    EXPECT_EQ(malformed.error(), "Invalid request");
    EXPECT_EQ(callRaw("POST", "/api/appointments/walk-in", "[1,2]", auth).error(), "Invalid request");
    const Answer huge = callRaw("POST", "/api/chats/1/messages", std::string(300 * 1024, ' '), auth);
    EXPECT_EQ(huge.status, 413);
    EXPECT_FALSE(huge.error().empty());
    for (const char* path : {"/api/nothing", "/api", "/api/portal/workspace/extra"}) {
        const Answer a = call("GET", path, token);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_EQ(a.error(), "Not found");
    }
    EXPECT_EQ(call("POST", "/api/nothing").status, 404);
}

// Valid credentials with an unknown member that makes the whole body `levels` deep (the top
// object is one level).
std::string credentialsNestedTo(int levels) {
    return R"({"identifier":"doctor@kelvora.local","password":")" + kPassword + R"(","x":)" +
           std::string(size_t(levels - 1), '[') + std::string(size_t(levels - 1), ']') + "}";
}

TEST_F(ServiceTest, EveryBodyIsRefusedPastThirtyTwoLevels) {
    EXPECT_EQ(callRaw("POST", "/api/auth/portal-login-ticket", credentialsNestedTo(32), {}).status, 200);
    const Answer deep = callRaw("POST", "/api/auth/portal-login-ticket", credentialsNestedTo(33), {});
    EXPECT_EQ(deep.status, 400);
    EXPECT_EQ(deep.error(), "Invalid request");
    const std::string objects = R"({"identifier":"doctor@kelvora.local","password":")" + kPassword + R"(","x":)";
    std::string nested = objects;
    for (int i = 0; i < 40; ++i) nested += R"({"a":)";
    nested += "1" + std::string(40, '}') + "}";
    EXPECT_EQ(callRaw("POST", "/api/auth/portal-login-ticket", nested, {}).status, 400);
}

TEST_F(ServiceTest, ServesThePortalClientWithIndexFallback) {
    const auto ui = dir / "ui";
    std::filesystem::create_directories(ui / "assets");
    std::ofstream(ui / "index.html") << "<!doctype html><title>portal</title>";
    std::ofstream(ui / "assets" / "index-abc.js") << "console.log(1)";
    std::ofstream(dir / "secret.txt") << "secret";
    config.uiDir = ui.string();
    const Answer index = call("GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_NE(index.body.find("portal"), std::string::npos);
    EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");
    const Answer script = call("GET", "/assets/index-abc.js");
    EXPECT_EQ(script.body, "console.log(1)");
    EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_NE(call("GET", "/dashboard/appointments").body.find("portal"), std::string::npos);
    for (const char* escape : {"/../secret.txt", "/%2e%2e/secret.txt", "/assets/../../secret.txt"})
        EXPECT_EQ(call("GET", escape).body.find("secret"), std::string::npos) << escape;
    EXPECT_EQ(call("GET", "/api/unknown").status, 404);
}

TEST(ServiceUiFiles, ResolvesOnlyInsideTheFolder) {
    const auto root = std::filesystem::temp_directory_path() / "kelvora-ui-resolve-test";
    std::filesystem::create_directories(root / "assets");
    std::ofstream(root / "index.html") << "i";
    std::ofstream(root / "assets" / "a.css") << "a";
    const auto canonicalRoot = std::filesystem::canonical(root);
    EXPECT_EQ(resolveUiFile(canonicalRoot, "/assets/a.css"), canonicalRoot / "assets" / "a.css");
    EXPECT_EQ(resolveUiFile(canonicalRoot, "/dashboard"), canonicalRoot / "index.html");
    EXPECT_EQ(resolveUiFile(canonicalRoot, "/../etc/passwd"), std::nullopt);
    EXPECT_EQ(resolveUiFile(canonicalRoot, "/a\\..\\b"), std::nullopt);
    std::filesystem::remove_all(root);
}

unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST_F(ServiceTest, DatabaseFilesAreTheOwnersAlone) {
    KELVORA_IN_PROCESS_ONLY("Unix file modes: Windows keeps the data folder's access in its ACL");
    if (database->isPostgres()) GTEST_SKIP() << "a PostgreSQL database has no files of the service's own";
    ASSERT_EQ(call("POST", "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages", doctorToken(),
                   Json{{"text", "written"}}).status,
              201);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const auto file = dir / (std::string("test.db") + suffix);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(modeOf(file), 0600u) << file;
    }
}

TEST_F(ServiceTest, EveryDemoAccountHasAPasswordHashOfItsOwn) {
    KELVORA_IN_PROCESS_ONLY("reads the password hashes from the store");
    std::set<std::string> hashes;
    for (const char* email : {"doctor@kelvora.local", "secretary@kelvora.local", "pending@kelvora.local",
                              "patient1@kelvora.local", "patient2@kelvora.local"})
        hashes.insert(store->findUserByLogin(email, "")->passwordHash);
    EXPECT_EQ(hashes.size(), 5u);
}

TEST_F(ServiceTest, SchemaMigrationsRunOnceAndSeedingTwiceChangesNothing) {
    const int64_t users = countRows("users");
    const CommandResult again = admin({"seed", "--demo", "--demo-password", kPassword});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("already"), std::string::npos) << again.output;
    EXPECT_EQ(countRows("users"), users);
    EXPECT_EQ(schemaVersion(), 6);
}

TEST_F(ServiceTest, CheckDatabaseFindsADamagedFile) {
    if (database && database->isPostgres()) GTEST_SKIP() << "check-database reads SQLite files";
    const CommandResult whole = admin({"check-database"});
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_NE(whole.output.find("integrity: ok"), std::string::npos) << whole.output;
    EXPECT_NE(whole.output.find("rows: appointments " + std::to_string(demo.appointments)), std::string::npos) << whole.output;
    // Nothing has the file open now (the service has not started): two pages in its middle overwritten.
    store.reset();
    {
        std::fstream file(dir / "test.db", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(2 * 4096);
        file << std::string(2 * 4096, '\x5a');
    }
    const CommandResult damaged = admin({"check-database"});
    EXPECT_EQ(damaged.exitCode, 1) << damaged.output;
    EXPECT_EQ(damaged.output.find("integrity: ok"), std::string::npos) << damaged.output;
}

TEST(ServiceRules, NormalisesAndChecksInput) {
    EXPECT_EQ(rules::phoneDigits("+963 (944) 000-001"), "963944000001");
    EXPECT_EQ(rules::phoneDigits("٠٩٤٤"), "0944");
    EXPECT_EQ(rules::emailKey("  Doctor@Kelvora.LOCAL "), "doctor@kelvora.local");
    EXPECT_EQ(rules::escapeLike("50%_a\\"), "50\\%\\_a\\\\");
    EXPECT_TRUE(rules::isEmail("a@b.co"));
    for (const char* bad : {"a@b", "@b.co", "a@@b.co", "a b@c.de"}) EXPECT_FALSE(rules::isEmail(bad)) << bad;
    EXPECT_EQ(rules::parseId(Json("12")), 12);
    EXPECT_EQ(rules::parseId(Json(12)), 12);
    for (const Json& bad : {Json("1e3"), Json("-1"), Json(0), Json(1.5), Json("12 "), Json(nullptr)})
        EXPECT_EQ(rules::parseId(bad), std::nullopt) << bad.dump();
}

TEST(ServiceStoreChoice, PostgresUrisSelectPostgresAndEverythingElseIsASqliteFile) {
    for (const char* uri : {"postgresql://kelvora@db/kelvora", "postgres:///kelvora?host=/run/pg", "PostgreSQL://db/k"})
        EXPECT_TRUE(isPostgresLocation(uri)) << uri;
    for (const char* path : {"var/kelvora.db", "postgres.db", "/srv/postgresql/kelvora.db", "var/postgres://x.db",
                             "postgresql:/x", "C:\\Kelvora\\kelvora.db", ""})
        EXPECT_FALSE(isPostgresLocation(path)) << path;
}

TEST(ServiceClock, CalendarArithmetic) {
    EXPECT_TRUE(clock::isDate("2024-02-29"));
    for (const char* bad : {"2025-02-29", "2025-2-01", "2025-13-01", "20250101", "2025-01-01T00"})
        EXPECT_FALSE(clock::isDate(bad)) << bad;
    EXPECT_TRUE(clock::isTime("23:59"));
    for (const char* bad : {"24:00", "9:00", "09:60", "0900"}) EXPECT_FALSE(clock::isTime(bad)) << bad;
    EXPECT_EQ(clock::addDays("2025-12-31", 1), "2026-01-01");
    EXPECT_EQ(clock::addDays("2025-03-01", -1), "2025-02-28");
    EXPECT_EQ(clock::addOneYear("2024-02-29"), "2025-02-28");
    EXPECT_EQ(clock::weekdayOf("2025-05-18"), 0);  // a Sunday
}

TEST(ServiceClock, TodayFollowsTheClinicsZone) {
    ASSERT_TRUE(clock::useClinicTimeZone("Asia/Damascus"));
    // 2025-05-16 22:30 UTC is already 17 May in Damascus (UTC+3).
    EXPECT_EQ(clock::clinicDateOf(1747434600), "2025-05-17");
    EXPECT_FALSE(clock::useClinicTimeZone("../etc/passwd"));
    EXPECT_FALSE(clock::useClinicTimeZone("Nowhere/City"));
}

}  // namespace
}  // namespace kelvora::testing
