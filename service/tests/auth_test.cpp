// Sign-in with one-time tickets, sessions, rate limits, Google configuration and registration.
#include "test_support.h"

#include "domain/crypto.h"

#include <algorithm>
#include <thread>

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

// One sign-in attempt from a loopback address of the test's choosing; the answer's status.
int signInFrom(int port, const char* from, const std::string& identifier, const std::string& password,
               std::string* retryAfter = nullptr) {
    RawConnection c(port, from);
    const std::string body = credentials(identifier, password).dump();
    const std::string request = "POST /api/auth/portal-login-ticket HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!c.send(request)) return 0;
    const auto a = c.answer();
    if (!a) return 0;
    if (retryAfter) {
        const size_t at = a->head.find("Retry-After: ");
        *retryAfter = at == std::string::npos ? "" : a->head.substr(at + 13, a->head.find("\r\n", at) - at - 13);
    }
    return a->status;
}

TEST_F(ServiceTest, AStrangersWrongPasswordsNeverKeepTheOwnerOut) {
    start();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signInFrom(port(), "127.0.0.2", "doctor@kelvora.local", "wrong"), 401) << i;
    // That address now waits for this account...
    EXPECT_EQ(signInFrom(port(), "127.0.0.2", "0944000001", kPassword), 429);
    // ...and the owner, from another address, signs in.
    EXPECT_EQ(signInFrom(port(), "127.0.0.3", "doctor@kelvora.local", kPassword), 200);
}

TEST_F(ServiceTest, GuessingSpreadOverManyAddressesSlowsTheAccountForEveryone) {
    KELVORA_IN_PROCESS_ONLY("the account-wide threshold has no command-line flag");
    config.signInFreeFailuresAllAddresses = 12;
    start();
    // Three wrong passwords from each of four addresses: under every address's own limit.
    for (int address = 2; address < 6; ++address) {
        const std::string from = "127.0.0." + std::to_string(address);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(signInFrom(port(), from.c_str(), "doctor@kelvora.local", "wrong"), 401) << from << " " << i;
    }
    std::string retryAfter;
    EXPECT_EQ(signInFrom(port(), "127.0.0.9", "doctor@kelvora.local", kPassword, &retryAfter), 429);
    EXPECT_EQ(retryAfter, "60");
    // Other accounts are not held up.
    EXPECT_EQ(signInFrom(port(), "127.0.0.9", "secretary@kelvora.local", kPassword), 200);
}

TEST_F(ServiceTest, WrongPasswordsSentAtOnceGetNoMoreChecksThanSentOneByOne) {
    start();
    std::vector<std::thread> senders;
    std::vector<int> statuses(40);
    for (size_t i = 0; i < statuses.size(); ++i)
        senders.emplace_back([&, i] { statuses[i] = signInFrom(port(), "127.0.0.1", "doctor@kelvora.local", "wrong"); });
    for (auto& t : senders) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), config.signInFreeFailuresPerAccount);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 40 - config.signInFreeFailuresPerAccount);
}

TEST_F(ServiceTest, OnlySoManyPasswordHashesRunAtOnceAndTheRestAreToldToComeBack) {
    KELVORA_IN_PROCESS_ONLY("the number of hashes at once has no command-line flag");
    // A password hashed at the real cost (64 MiB), so that sign-ins sent together overlap.
    config.passwordCost = crypto::interactiveCost();
    config.passwordHashesAtOnce = 1;
    config.passwordHashWaitMs = 0;
    ASSERT_EQ(call("POST", "/api/auth/register/doctor", "",
                   Json{{"name", "Dr Slow"}, {"email", "slow@kelvora.local"}, {"phone", "0999000333"},
                        {"password", "secret1"}, {"specialtyId", 1}, {"experience", 0}, {"consultationFee", 0}})
                  .status,
              201);
    std::vector<std::thread> senders;
    std::vector<int> statuses(6);
    std::vector<std::string> retryAfter(6);
    for (size_t i = 0; i < statuses.size(); ++i)
        senders.emplace_back([&, i] {
            const std::string from = "127.0.1." + std::to_string(i + 1);
            statuses[i] = signInFrom(port(), from.c_str(), "slow@kelvora.local", "secret1", &retryAfter[i]);
        });
    for (auto& t : senders) t.join();
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 503), 1);
    for (size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << statuses[i];
        if (statuses[i] == 503) EXPECT_EQ(retryAfter[i], "1");
    }
    // Turned away is not a failure: the account signs in as soon as it asks again.
    EXPECT_FALSE(login("slow@kelvora.local", "secret1").empty());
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
    const size_t total = call("GET", "/api/specialties?page=1&limit=100").json["data"].size();
    ASSERT_GT(total, 4u);
    const Answer first = call("GET", "/api/specialties?page=1&limit=2");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["data"].size(), 2u);
    EXPECT_EQ(first.json["pagination"]["hasNextPage"], true);
    EXPECT_EQ(first.json["pagination"]["nextPage"], 2);
    const Answer last = call("GET", "/api/specialties?page=" + std::to_string((total + 1) / 2) + "&limit=2");
    EXPECT_EQ(last.json["data"].size(), total % 2 == 0 ? 2u : 1u);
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
