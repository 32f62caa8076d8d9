// Every stored text: no control characters but a note's line breaks, no bidi overrides, no
// names made of invisible characters, Unicode white space trimmed, lengths in characters.
#include "test_support.h"

#include "domain/clock.h"

namespace kelvora::testing {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(ServiceTest, WalkInTextsRefuseControlsBidiAndInvisibleNames) {
    const std::string token = doctorToken();
    const std::string date = clock::addDays(clock::todayInClinic(), 3);
    const struct {
        const char* field;
        std::string value;
        int status;
    } cases[] = {
        {"patientName", std::string("Ali\0Hassan", 10), 400},
        {"patientName", "Ali\x01", 400},
        {"patientName", "Ali\x7f", 400},
        {"patientName", "Ali\u0085", 400},                  // a C1 control
        {"patientName", "Ali\nHassan", 400},                // a name is one line
        {"patientName", "\u202EnassaH", 400},               // right-to-left override
        {"patientName", "Ali \u2067x\u2069", 400},          // an isolate
        {"patientName", "\u200B\u200B", 400},               // zero-width spaces only
        {"patientName", "\u00A0\u3000\u2003", 400},         // Unicode spaces only
        {"patientName", "\u200F\uFEFF\u2060", 400},         // marks and joiners only
        {"patientName", "Ali\uFEFFHassan", 400},            // a byte-order mark inside a name
        {"patientName", "Ali\u2028Hassan", 400},            // line and paragraph separators
        {"patientName", "Ali\u2029Hassan", 400},
        {"patientName", "Ali\u200BHassan", 400},            // a zero-width space inside
        {"patientName", "Ali\u00ADHassan", 400},            // a soft hyphen
        {"patientName", "Ali\u2062Hassan", 400},            // an invisible operator
        {"patientName", "\u0645\u200C\u0647", 201},          // a zero-width non-joiner, as Persian names use
        {"patientName", repeat("ع", 120), 201},             // 120 letters, 240 bytes
        {"patientName", repeat("ع", 121), 400},
        {"patientName", "\u00A0سامر\u3000", 201},
        {"patientNotes", "first line\nsecond line\r\nthird", 201},
        {"patientNotes", "bell\x07", 400},
        {"patientNotes", "a\u202Db", 400},
        {"patientPhone", std::string("0999\0" "123456", 11), 400},
        {"patientEmail", "a\x01@b.co", 400},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + Json(c.value).dump());
        ++n;
        char time[6];
        std::snprintf(time, sizeof time, "%02d:%02d", 8 + n / 4, (n % 4) * 15);
        Json body = {{"patientName", "Visitor"}, {"patientPhone", "09990000" + std::to_string(10 + n)},
                     {"clinicId", demo.clinicIds[0]}, {"appointmentDate", date}, {"appointmentTime", time},
                     {"clientRequestId", "text-" + std::to_string(n)}};
        body[c.field] = c.value;
        const Answer a = call("POST", "/api/appointments/walk-in", token, body);
        EXPECT_EQ(a.status, c.status) << a.body;
    }
    const Answer trimmed = call("GET", "/api/portal/workspace", token);
    bool found = false;
    for (const auto& a : trimmed.json["data"]["appointments"]) found = found || a["patientName"] == "سامر";
    EXPECT_TRUE(found) << "Unicode spaces around a name are trimmed";
}

TEST_F(ServiceTest, OtherStoredTextsFollowTheSameRules) {
    const std::string token = doctorToken();
    const std::string nul("A\0B", 3);
    const Json clinics = call("GET", "/api/portal/workspace", token).json["data"]["doctor"]["clinics"];
    Json badClinic = clinics;
    badClinic[0]["name"] = nul;
    Json bidiAddress = clinics;
    bidiAddress[0]["address"] = "x\u202Ey";
    Json badExtra = clinics;
    badExtra[0]["note"] = "hidden\u202E";
    const struct {
        std::string method;
        std::string path;
        std::string token;
        Json body;
        int status;
    } cases[] = {
        {"POST", "/api/auth/register/secretary", "",
         Json{{"name", nul}, {"email", "n@kelvora.local"}, {"phone", "0999111000"}, {"password", "secret1"},
              {"requestedDoctorId", demo.doctorId}},
         400},
        {"POST", "/api/auth/register/secretary", "",
         Json{{"name", "\u200B"}, {"email", "n@kelvora.local"}, {"phone", "0999111000"}, {"password", "secret1"},
              {"requestedDoctorId", demo.doctorId}},
         400},
        {"PATCH", "/api/profile/doctor", token, Json{{"name", "Dr\x1bX"}}, 400},
        {"PATCH", "/api/profile/doctor", token, Json{{"bio", "line\nline\u2066"}}, 400},
        {"PATCH", "/api/profile/doctor", token, Json{{"clinics", badClinic}}, 400},
        {"PATCH", "/api/profile/doctor", token, Json{{"clinics", bidiAddress}}, 400},
        {"PATCH", "/api/profile/doctor", token, Json{{"clinics", badExtra}}, 400},
        {"PATCH", "/api/appointments/2/status", token, Json{{"status", "confirmed"}, {"statusNote", "ok\x0b"}}, 400},
        {"POST", "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages", token, Json{{"text", "hi\u202E"}}, 400},
        {"POST", "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages", token, Json{{"text", nul}}, 400},
        {"POST", "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages", token,
         Json{{"text", "سطر أول\nسطر ثانٍ"}}, 201},
        {"PATCH", "/api/profile/doctor", token, Json{{"bio", "سطر\nسطر"}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body.dump());
        const Answer a = call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << a.body;
    }
}

TEST_F(ServiceTest, SuggestionQueriesWithControlsMatchNothing) {
    const std::string token = doctorToken();
    for (const char* query : {"%00", "09%00", "%01%01", "%E2%80%AE09"}) {
        const Answer a = call("GET", std::string("/api/portal/patient-suggestions?query=") + query, token);
        EXPECT_EQ(a.status, 400) << query;
    }
}

}  // namespace
}  // namespace kelvora::testing
