// Sign-in with one-time tickets, sessions, rate limits, Google configuration and registration.
#include "test_support.h"

namespace kelvora::testing {
namespace {

Json credentials(const std::string& identifier, const std::string& password = kPassword) {
    return {{"identifier", identifier}, {"password", password}};
}

TEST_F(ServiceTest, SignsInWithEmailOrPhoneThroughAOneTimeTicket) {
    for (const std::string identifier : {"doctor@kelvora.local", " Doctor@Kelvora.Local ", "0944000001", "0944 000 001"}) {
        SCOPED_TRACE(identifier);
        const std::string token = login(identifier);
        ASSERT_EQ(token.size(), 43u);  // 256 bits in URL-safe Base64
        const Answer w = call("GET", "/api/portal/workspace", token);
        EXPECT_EQ(w.status, 200);
        EXPECT_EQ(w.json["data"]["staff"]["role"], "doctor");
    }
}

TEST_F(ServiceTest, TicketWorksOnceAndIsStoredOnlyAsADigest) {
    const Answer ticket = call("POST", "/api/auth/portal-login-ticket", "", credentials("secretary@kelvora.local"));
    ASSERT_EQ(ticket.status, 200);
    const std::string value = ticket.json["ticket"];
    EXPECT_EQ(call("POST", "/api/auth/portal-login-ticket/exchange", "", Json{{"ticket", value}}).status, 200);
    const Answer again = call("POST", "/api/auth/portal-login-ticket/exchange", "", Json{{"ticket", value}});
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(again.error(), "Invalid or expired token");
    if (store) {  // the store is read directly only in process
        EXPECT_EQ(store->consumeTicket(value, 0), std::nullopt);
    }
}

TEST_F(ServiceTest, ExpiredTicketIsRefused) {
    KELVORA_IN_PROCESS_ONLY("a ticket lifetime below zero has no command-line flag");
    config.ticketLifetimeSeconds = -1;
    const Answer ticket = call("POST", "/api/auth/portal-login-ticket", "", credentials("doctor@kelvora.local"));
    ASSERT_EQ(ticket.status, 200);
    const Answer a = call("POST", "/api/auth/portal-login-ticket/exchange", "", Json{{"ticket", ticket.json["ticket"]}});
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.error(), "Invalid or expired token");
}

TEST_F(ServiceTest, ExpiredSessionIsRefused) {
    KELVORA_IN_PROCESS_ONLY("a session lifetime below zero has no command-line flag");
    config.sessionLifetimeSeconds = -1;
    const std::string token = login("doctor@kelvora.local");
    const Answer a = call("GET", "/api/portal/workspace", token);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.error(), "Invalid or expired token");
}

TEST_F(ServiceTest, SignOutEndsTheSessionOnTheService) {
    const std::string token = doctorToken();
    const std::string other = doctorToken();
    ASSERT_EQ(call("GET", "/api/portal/workspace", token).status, 200);
    for (int i = 0; i < 2; ++i) {  // a second sign-out of the same token changes nothing
        const Answer out = call("POST", "/api/auth/sign-out", token);
        EXPECT_EQ(out.status, 204);
        EXPECT_EQ(out.body, "");
    }
    EXPECT_EQ(call("GET", "/api/portal/workspace", token).error(), "Invalid or expired token");
    // Only that session ends: the same account signed in elsewhere goes on.
    EXPECT_EQ(call("GET", "/api/portal/workspace", other).status, 200);
    EXPECT_EQ(call("POST", "/api/auth/sign-out").status, 204);
    EXPECT_EQ(call("POST", "/api/auth/sign-out", "not-a-session").status, 204);
}

TEST_F(ServiceTest, SignInRefusals) {
    ASSERT_EQ(admin({"disable-account", "--identifier", "pending@kelvora.local"}).exitCode, 0);
    const struct {
        Json body;
        int status;
        const char* error;
    } cases[] = {
        {credentials("doctor@kelvora.local", "wrong-password"), 401, "Invalid request"},
        {credentials("nobody@kelvora.local"), 401, "Invalid request"},
        {credentials("pending@kelvora.local"), 403, "Account disabled"},
        {credentials("patient1@kelvora.local"), 403, "Only doctors and secretaries can use the portal"},
        {Json{{"identifier", "doctor@kelvora.local"}}, 400, "Invalid request"},
        {Json{{"identifier", 7}, {"password", kPassword}}, 400, "Invalid request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer a = call("POST", "/api/auth/portal-login-ticket", "", c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
}

TEST_F(ServiceTest, SuccessfulSignInsNeverCount) {
    // More than any limit of calls from one address: every desk of the machine shares 127.0.0.1.
    for (int i = 0; i < 70; ++i) {
        const Answer a = call("POST", "/api/auth/portal-login-ticket", "", credentials(i % 2 ? "doctor@kelvora.local" : "0944000002"));
        ASSERT_EQ(a.status, 200) << "sign-in " << i;
    }
}

TEST_F(ServiceTest, WrongPasswordsMakeTheAccountWaitWhicheverIdentifierIsUsed) {
    // The e-mail and the phone name one account: their failures count together.
    for (const char* identifier : {"doctor@kelvora.local", "0944000001", "Doctor@Kelvora.Local", "0944-000-001", "doctor@kelvora.local"})
        EXPECT_EQ(call("POST", "/api/auth/portal-login-ticket", "", credentials(identifier, "wrong")).status, 401) << identifier;
    const Answer locked = call("POST", "/api/auth/portal-login-ticket", "", credentials("0944 000 001"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.error(), "Too many requests. Please try again later.");
    EXPECT_EQ(locked.header("Retry-After"), "60");
    // Other accounts are not held up.
    EXPECT_FALSE(secretaryToken().empty());
}

TEST_F(ServiceTest, WrongPasswordsFromOneAddressMakeItWait) {
    config.signInFreeFailuresPerAddress = 6;
    for (int i = 0; i < 6; ++i) {
        const Answer a = call("POST", "/api/auth/portal-login-ticket", "",
                              credentials("nobody" + std::to_string(i) + "@kelvora.local", "wrong"));
        EXPECT_EQ(a.status, 401) << i;
    }
    const Answer locked = call("POST", "/api/auth/portal-login-ticket", "", credentials("secretary@kelvora.local"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.header("Retry-After"), "60");
}

TEST_F(ServiceTest, PhonesCompareInOneNormalForm) {
    const auto doctorWithPhone = [](const std::string& phone, const std::string& email) {
        return Json{{"name", "Dr P"}, {"email", email}, {"phone", phone}, {"password", "secret1"},
                    {"specialtyId", 1}, {"experience", 1}, {"consultationFee", 1}};
    };
    // The demo doctor's 0944000001, written with the country's prefix.
    int n = 0;
    for (const char* phone : {"+963944000001", "00963 944 000 001", "+963 944-000-001", "963944000001"}) {
        const Answer a = call("POST", "/api/auth/register/doctor", "",
                              doctorWithPhone(phone, "p" + std::to_string(++n) + "@kelvora.local"));
        EXPECT_EQ(a.status, 409) << phone;
        EXPECT_EQ(a.error(), "This profile value is already in use") << phone;
    }
    for (const char* identifier : {"+963944000001", "00963944000001", "+963 944 000 001"}) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(login(identifier).empty());
    }
    const Answer taken = call("PATCH", "/api/profile/doctor", doctorToken(), Json{{"phone", "+963944000002"}});
    EXPECT_EQ(taken.status, 409);
    // Another country's number is another number.
    EXPECT_EQ(call("POST", "/api/auth/register/doctor", "", doctorWithPhone("+44 944 000 001", "uk@kelvora.local")).status, 201);
}

TEST_F(ServiceTest, GoogleSignInIsOffUnlessConfigured) {
    const Answer cfg = call("GET", "/api/auth/google/config");
    EXPECT_EQ(cfg.status, 200);
    EXPECT_EQ(cfg.json, (Json{{"enabled", false}, {"clientId", ""}}));
    const Answer a = call("POST", "/api/auth/google", "", Json{{"idToken", "x.y.z"}, {"portal", true}});
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.error(), "Google sign-in is not configured");
}

TEST_F(ServiceTest, PublicListsArePaged) {
    const Answer first = call("GET", "/api/specialties?page=1&limit=2");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["data"].size(), 2u);
    EXPECT_EQ(first.json["pagination"]["hasNextPage"], true);
    EXPECT_EQ(first.json["pagination"]["nextPage"], 2);
    const Answer last = call("GET", "/api/specialties?page=3&limit=2");
    EXPECT_EQ(last.json["data"].size(), 1u);
    EXPECT_EQ(last.json["pagination"]["hasNextPage"], false);
    const Answer doctors = call("GET", "/api/doctors?page=1&limit=100");
    ASSERT_EQ(doctors.json["data"].size(), 1u);
    EXPECT_EQ(doctors.json["data"][0]["id"], demo.doctorId);
    EXPECT_FALSE(doctors.json["data"][0]["specialty"].get<std::string>().empty());
}

TEST_F(ServiceTest, RegistersADoctorWhoCanSignIn) {
    const Answer a = call("POST", "/api/auth/register/doctor", "",
                          Json{{"name", "Dr New"}, {"email", "new@kelvora.local"}, {"phone", "0999000111"},
                               {"password", "secret1"}, {"specialtyId", 1}, {"experience", 0}, {"consultationFee", 0}});
    ASSERT_EQ(a.status, 201) << a.body;
    const std::string token = login("new@kelvora.local", "secret1");
    const Answer w = call("GET", "/api/portal/workspace", token);
    ASSERT_EQ(w.status, 200);
    EXPECT_EQ(w.json["data"]["doctor"]["publicationStatus"], "pending");
    EXPECT_EQ(w.json["data"]["doctor"]["clinics"], Json::array());
}

TEST_F(ServiceTest, RegisteredSecretaryWaitsForTheDoctorsApproval) {
    const Answer a = call("POST", "/api/auth/register/secretary", "",
                          Json{{"name", "Sara"}, {"email", "sara@kelvora.local"}, {"phone", "0999000222"},
                               {"password", "secret1"}, {"requestedDoctorId", std::to_string(demo.doctorId)}});
    ASSERT_EQ(a.status, 201) << a.body;
    const std::string uid = a.json["data"]["userId"];
    const std::string token = login("sara@kelvora.local", "secret1");
    EXPECT_EQ(call("GET", "/api/portal/workspace", token).error(), "No linked doctor profile found");
    ASSERT_EQ(call("POST", "/api/secretaries/" + uid + "/approve", doctorToken()).status, 200);
    const Answer w = call("GET", "/api/portal/workspace", token);
    ASSERT_EQ(w.status, 200);
    EXPECT_EQ(w.json["data"]["staff"]["role"], "secretary");
    EXPECT_EQ(w.json["data"]["staff"]["doctorName"], w.json["data"]["doctor"]["name"]);
}

TEST_F(ServiceTest, RegistrationRefusals) {
    const Json doctor = {{"name", "Dr X"}, {"email", "x@kelvora.local"}, {"phone", "0999000333"}, {"password", "secret1"},
                         {"specialtyId", 1}, {"experience", 3}, {"consultationFee", 10}};
    const auto with = [](Json body, const char* key, Json value) {
        body[key] = std::move(value);
        return body;
    };
    Json secretary = doctor;
    secretary.erase("specialtyId");
    secretary["requestedDoctorId"] = "9999";
    const struct {
        const char* path;
        Json body;
        int status;
        const char* error;
    } cases[] = {
        {"/api/auth/register/doctor", with(doctor, "email", "DOCTOR@kelvora.local"), 409, "This profile value is already in use"},
        {"/api/auth/register/doctor", with(doctor, "phone", "0944-000-001"), 409, "This profile value is already in use"},
        {"/api/auth/register/doctor", with(doctor, "specialtyId", 999), 404, "Specialty not found"},
        {"/api/auth/register/doctor", with(doctor, "password", "12345"), 400, "Invalid request"},
        {"/api/auth/register/doctor", with(doctor, "email", "not-an-email"), 400, "Invalid request"},
        {"/api/auth/register/doctor", with(doctor, "experience", -1), 400, "Invalid request"},
        {"/api/auth/register/secretary", secretary, 404, "Doctor not found"},
        {"/api/auth/register/secretary", with(secretary, "requestedDoctorId", "1; DROP TABLE users"), 404, "Doctor not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer a = call("POST", c.path, "", c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
    EXPECT_EQ(countRows("users"), 7);
}

}  // namespace
}  // namespace kelvora::testing
