// Every bearer path checks the token, the caller's role and the caller's link to a doctor.
#include "test_support.h"

namespace kelvora::testing {
namespace {

struct BearerPath {
    const char* method;
    const char* path;
    Json body;
    const char* wrongRoleError;  // what a patient's session is told
    bool doctorOnly;
    const char* secretaryError;  // what an approved secretary is told on doctor-only paths
};

std::vector<BearerPath> bearerPaths() {
    const char* portal = "Only doctors and secretaries can use the portal";
    return {
        {"GET", "/api/portal/workspace", nullptr, portal, false, nullptr},
        {"PATCH", "/api/appointments/1/status", Json{{"status", "confirmed"}, {"statusNote", "x"}}, portal, false, nullptr},
        {"POST", "/api/appointments/walk-in", Json::object(), "Only doctors and secretaries can add walk-ins", false, nullptr},
        {"GET", "/api/portal/export?dateFrom=2026-01-01&dateTo=2026-01-31", nullptr, portal, false, nullptr},
        {"GET", "/api/portal/patient-suggestions?query=09", nullptr, portal, false, nullptr},
        {"PATCH", "/api/profile/doctor", Json{{"bio", "x"}}, "Only doctors can update this profile", true,
         "Only doctors can update this profile"},
        {"PATCH", "/api/profile/doctor", Json{{"shifts", Json::array()}}, "Only doctors can update shifts", true,
         "Only doctors can update shifts"},
        {"GET", "/api/secretaries", nullptr, "Only doctors can manage secretaries", true, "Only doctors can manage secretaries"},
        {"GET", "/api/secretaries/pending", nullptr, "Only doctors can manage secretaries", true,
         "Only doctors can manage secretaries"},
        {"POST", "/api/secretaries/demo-secretary-2/approve", nullptr, "Only doctors can manage secretaries", true,
         "Only doctors can manage secretaries"},
        {"DELETE", "/api/secretaries/demo-secretary-2", nullptr, "Only doctors can manage secretaries", true,
         "Only doctors can manage secretaries"},
        {"GET", "/api/chats", nullptr, portal, false, nullptr},
        {"POST", "/api/chats", Json{{"peerUid", "demo-patient-1"}}, portal, false, nullptr},
        {"POST", "/api/chats/support", Json::object(), portal, false, nullptr},
        {"GET", "/api/chats/1/messages?limit=200", nullptr, portal, false, nullptr},
        {"POST", "/api/chats/1/messages", Json{{"text", "x"}, {"clientMessageId", "c-1"}}, portal, false, nullptr},
    };
}

std::optional<Json> bodyOf(const BearerPath& p) { return p.body.is_null() ? std::nullopt : std::optional<Json>(p.body); }

TEST_F(ServiceTest, EveryBearerPathRefusesMissingAndUnknownTokens) {
    const std::string ended = tokenFor("demo-doctor-1");
    ASSERT_EQ(admin({"end-sessions", "--identifier", "doctor@kelvora.local"}).exitCode, 0);
    for (const auto& p : bearerPaths()) {
        SCOPED_TRACE(std::string(p.method) + " " + p.path);
        const Answer none = call(p.method, p.path, "", bodyOf(p));
        EXPECT_EQ(none.status, 401);
        EXPECT_EQ(none.error(), "Authentication required");
        for (const std::string& token : {std::string("garbage-token"), ended}) {
            const Answer bad = call(p.method, p.path, token, bodyOf(p));
            EXPECT_EQ(bad.status, 401);
            EXPECT_EQ(bad.error(), "Invalid or expired token");
        }
    }
}

TEST_F(ServiceTest, EveryBearerPathRefusesTheWrongRoleAndUnlinkedSecretaries) {
    KELVORA_IN_PROCESS_ONLY("a patient's session is made in the store: patients cannot sign in to the portal");
    const std::string patient = tokenFor("demo-patient-1");
    const std::string pending = tokenFor("demo-secretary-2");
    const std::string secretary = tokenFor("demo-secretary-1");
    for (const auto& p : bearerPaths()) {
        SCOPED_TRACE(std::string(p.method) + " " + p.path);
        const Answer asPatient = call(p.method, p.path, patient, bodyOf(p));
        EXPECT_EQ(asPatient.status, 403);
        EXPECT_EQ(asPatient.error(), p.wrongRoleError);
        const Answer asPending = call(p.method, p.path, pending, bodyOf(p));
        EXPECT_EQ(asPending.status, 403);
        EXPECT_EQ(asPending.error(), p.doctorOnly ? p.secretaryError : "No linked doctor profile found");
        if (p.doctorOnly) {
            const Answer asSecretary = call(p.method, p.path, secretary, bodyOf(p));
            EXPECT_EQ(asSecretary.status, 403);
            EXPECT_EQ(asSecretary.error(), p.secretaryError);
        }
    }
}

TEST_F(ServiceTest, DisabledAccountLosesItsOpenSession) {
    const std::string token = doctorToken();
    ASSERT_EQ(call("GET", "/api/portal/workspace", token).status, 200);
    ASSERT_EQ(admin({"disable-account", "--identifier", "doctor@kelvora.local"}).exitCode, 0);
    const Answer a = call("GET", "/api/portal/workspace", token);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.error(), "Account disabled");
}

TEST_F(ServiceTest, RemovedSecretaryLosesAccessAtOnce) {
    const std::string secretary = secretaryToken();
    ASSERT_EQ(call("GET", "/api/portal/workspace", secretary).status, 200);
    ASSERT_EQ(call("DELETE", "/api/secretaries/demo-secretary-1", doctorToken()).status, 200);
    const Answer a = call("GET", "/api/portal/workspace", secretary);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.error(), "No linked doctor profile found");
}

}  // namespace
}  // namespace kelvora::testing
