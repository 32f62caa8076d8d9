// The doctor's profile, clinics, weekly templates and secretaries.
#include "test_support.h"

#include "domain/rules.h"

namespace kelvora::testing {
namespace {

class PracticeTest : public ServiceTest {
protected:
    Json doctor() { return call("GET", "/api/portal/workspace", doctorToken()).json["data"]["doctor"]; }
    Answer save(const Json& body) { return call("PATCH", "/api/profile/doctor", doctorToken(), body); }
};

TEST_F(PracticeTest, SavesTheProfileFields) {
    const Json body = {{"name", " Dr Samer "}, {"phone", "0944000099"}, {"experience", 14}, {"gender", nullptr},
                       {"bio", "Bio"}, {"consultationFee", 30000}, {"feeCurrency", "USD"}, {"appointmentDuration", 20}};
    const Answer a = save(body);
    ASSERT_EQ(a.status, 200) << a.body;
    const Json d = doctor();
    EXPECT_EQ(d["name"], "Dr Samer");
    EXPECT_EQ(d["phone"], "0944000099");
    EXPECT_EQ(d["experience"], 14);
    EXPECT_EQ(d["gender"], nullptr);
    EXPECT_EQ(d["consultationFee"], 30000);
    EXPECT_EQ(d["feeCurrency"], "USD");
    EXPECT_EQ(d["appointmentDuration"], 20);
    EXPECT_EQ(d["email"], "doctor@kelvora.local");
    EXPECT_EQ(d["clinics"].size(), 2u);
}

TEST_F(PracticeTest, ProfileRefusals) {
    const struct {
        Json body;
        int status;
        const char* error;
    } cases[] = {
        {Json{{"phone", "0944000002"}}, 409, "This profile value is already in use"},
        {Json{{"feeCurrency", "EUR"}}, 400, "Invalid request"},
        {Json{{"name", ""}}, 400, "Invalid request"},
        {Json{{"experience", "many"}}, 400, "Invalid request"},
        {Json::object(), 400, "Invalid request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer a = save(c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
}

// A value outside its limit is refused with a sentence the page can show as it is: the field and the limit.
TEST_F(PracticeTest, ProfileLimitsAreRefusedInArabic) {
    const std::string experience = "سنوات الخبرة يجب أن تكون بين 0 و80.";
    const std::string phone = "رقم التواصل يجب أن يتكون من 6 إلى 15 رقماً.";
    const std::string name = "اسم الطبيب يجب ألا يزيد على 120 حرفاً.";
    const std::string bio = "النبذة يجب ألا تزيد على 2000 حرف.";
    std::string arabicName;
    for (int i = 0; i < 121; ++i) arabicName += "س";
    const struct {
        Json body;
        const std::string& error;
    } cases[] = {
        {Json{{"experience", 81}}, experience},
        {Json{{"experience", -1}}, experience},
        {Json{{"phone", "12345"}}, phone},
        {Json{{"phone", "+963 944 000 000 0000"}}, phone},
        {Json{{"name", arabicName}}, name},
        {Json{{"bio", std::string(2001, 'b')}}, bio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer a = save(c.body);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.error(), c.error);
    }
    // The limits themselves are accepted.
    const Json atLimits = {{"experience", 80}, {"phone", "123456"}, {"name", arabicName.substr(2)},
                           {"bio", std::string(2000, 'b')}};
    EXPECT_EQ(save(atLimits).status, 200);
    EXPECT_EQ(save(Json{{"experience", 0}, {"phone", "123456789012345"}}).status, 200);
}

TEST_F(PracticeTest, ClinicListIsReplacedWholeKeepingUnknownMembers) {
    Json clinics = doctor()["clinics"];
    clinics[0]["name"] = "Renamed";
    clinics[0]["parking"] = true;
    clinics.push_back({{"name", "New"}, {"governorate", "G"}, {"address", "A"}, {"phone", ""}});
    ASSERT_EQ(save(Json{{"clinics", clinics}}).status, 200);
    const Json after = doctor()["clinics"];
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]["name"], "Renamed");
    EXPECT_EQ(after[0]["parking"], true);
    EXPECT_EQ(after[0]["latitude"], clinics[0]["latitude"]);
    EXPECT_EQ(after[0]["id"], clinics[0]["id"]);
    EXPECT_TRUE(after[2]["id"].is_number());

    Json withoutNew = after;
    withoutNew.erase(2);
    ASSERT_EQ(save(Json{{"clinics", withoutNew}}).status, 200);
    EXPECT_EQ(doctor()["clinics"].size(), 2u);
}

TEST_F(PracticeTest, ClinicRefusals) {
    const Json clinics = doctor()["clinics"];
    Json dropped = clinics;
    dropped.erase(1);
    Json foreign = clinics;
    foreign[0]["id"] = 999;
    Json nameless = clinics;
    nameless[0]["name"] = "";
    const struct {
        Json list;
        int status;
        const char* error;
    } cases[] = {
        {dropped, 409, "A clinic with appointments cannot be removed"},
        {foreign, 404, "Clinic not found"},
        {nameless, 400, "Invalid request"},
        {Json("not a list"), 400, "Invalid request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.dump());
        const Answer a = save(Json{{"clinics", c.list}});
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
    EXPECT_EQ(doctor()["clinics"], clinics);
}

TEST_F(PracticeTest, DeeplyNestedUnknownMembersAreRefusedAndTheServiceGoesOn) {
    // About 200 KB: an unknown member of a clinic nested 100,000 arrays deep.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string body =
        R"({"clinics":[{"name":"A","governorate":"G","address":"X","extra":)" + deep + "}]}";
    const Answer a = callRaw("PATCH", "/api/profile/doctor", body, {{"Authorization", "Bearer " + doctorToken()}});
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.error(), "Invalid request");
    EXPECT_EQ(doctor()["clinics"].size(), 2u);
}

TEST_F(PracticeTest, UnknownClinicAndShiftMembersAreKeptOnlyWhenSmall) {
    const Json clinics = doctor()["clinics"];
    const Json shifts = doctor()["shifts"];
    const auto withMember = [](Json list, Json value) {
        list[0]["note"] = std::move(value);
        return list;
    };
    EXPECT_EQ(save(Json{{"clinics", withMember(clinics, std::string(20000, 'x'))}}).status, 400);
    EXPECT_EQ(save(Json{{"shifts", withMember(shifts, std::string(20000, 'x'))}}).status, 400);
    Json many = clinics;
    for (int i = 0; i < 200; ++i) many[0]["k" + std::to_string(i)] = i;
    EXPECT_EQ(save(Json{{"clinics", many}}).status, 400);
    ASSERT_EQ(save(Json{{"clinics", withMember(clinics, std::string(500, 'x'))}}).status, 200);
    EXPECT_EQ(doctor()["clinics"][0]["note"], std::string(500, 'x'));
}

TEST_F(PracticeTest, ShiftTemplatesGetServerIdsAndKeepTheirOwn) {
    Json shifts = doctor()["shifts"];
    const Json keptId = shifts[0]["id"];
    shifts.erase(2);
    shifts.push_back({{"id", "pending-shift-1700000000000-abc123"}, {"clinicId", "2"},
                      {"days", {rules::weekDays()[5]}}, {"startTime", "16:00"}, {"endTime", "20:00"},
                      {"secretaries", Json::array()}});
    const Answer a = save(Json{{"shifts", shifts}});
    ASSERT_EQ(a.status, 200) << a.body;
    const Json after = doctor()["shifts"];
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]["id"], keptId);
    EXPECT_EQ(after[0]["secretaries"], shifts[0]["secretaries"]);
    EXPECT_TRUE(after[2]["id"].is_number());
    EXPECT_EQ(after[2]["clinicId"], 2);
    EXPECT_EQ(after[2]["days"], Json::array({rules::weekDays()[5]}));
}

TEST_F(PracticeTest, ReplayedTemplateListDoesNotAddTemplatesTwice) {
    Json shifts = doctor()["shifts"];
    shifts.push_back({{"id", "pending-shift-1700000000000-zzz999"}, {"clinicId", 1}, {"days", {rules::weekDays()[3]}},
                      {"startTime", "14:00"}, {"endTime", "15:00"}, {"secretaries", Json::array()}});
    ASSERT_EQ(save(Json{{"shifts", shifts}}).status, 200);
    ASSERT_EQ(save(Json{{"shifts", shifts}}).status, 200);  // the same list again, as an offline replay sends it
    const Json after = doctor()["shifts"];
    ASSERT_EQ(after.size(), 4u);
    EXPECT_TRUE(after[3]["id"].is_number());
    EXPECT_EQ(after[3]["startTime"], "14:00");
}

TEST_F(PracticeTest, TemplateListIsReplacedOnlyWhileNoNewerListWasApplied) {
    const std::string deskA = doctorToken(), deskB = doctorToken();  // two sign-ins: two desks
    const Json shifts = doctor()["shifts"];
    const auto listStarting = [&](const char* start) {
        Json list = shifts;
        list[0]["startTime"] = start;
        return list;
    };
    const struct {
        const std::string& desk;
        const char* id;  // nullptr: sent without an id
        const char* start;
        const char* stored;
        const char* why;
    } steps[] = {
        {deskA, "shifts-2000-aaaaaaaa", "07:00", "07:00", "a first list"},
        {deskA, "shifts-1000-bbbbbbbb", "07:15", "07:00", "the desk's list made before its applied one, arriving late"},
        {deskB, "shifts-500-cccccccc", "07:30", "07:30", "another desk's list arrives later: it wins, whatever its clock"},
        {deskA, "shifts-2000-aaaaaaaa", "07:00", "07:30", "a second delivery of an applied list"},
        {deskA, "shifts-2500-dddddddd", "07:45", "07:45", "the desk's newer list"},
        {deskB, nullptr, "06:00", "06:00", "a list without an id, as before"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        Json body{{"shifts", listStarting(step.start)}};
        if (step.id) body["clientChangeId"] = step.id;
        const Answer a = call("PATCH", "/api/profile/doctor", step.desk, body);
        ASSERT_EQ(a.status, 200) << a.body;
        // Applied or not, the answer is the doctor as it stands.
        EXPECT_EQ(a.json["data"]["shifts"][0]["startTime"], step.stored);
        EXPECT_EQ(a.json["data"]["shifts"].size(), shifts.size());
        EXPECT_EQ(doctor()["shifts"][0]["startTime"], step.stored);
    }
}

TEST_F(PracticeTest, ChangeIdsAreCheckedOnStatusChangesAndTemplateLists) {
    const std::string token = doctorToken();
    const Json shifts = doctor()["shifts"];
    const Json bad[] = {"", std::string(101, 'a'), " " + std::string(100, 'a'), 42, Json::array({"a"}), "tab\there", "caf\u00e9", "line\nbreak"};
    for (const Json& id : bad) {
        SCOPED_TRACE(id.dump());
        const Answer status = call("PATCH", "/api/appointments/2/status", token,
                                   Json{{"status", "completed"}, {"statusNote", "n"}, {"clientChangeId", id}});
        EXPECT_EQ(status.status, 400);
        EXPECT_EQ(status.error(), "Invalid request");
        const Answer list = save(Json{{"shifts", shifts}, {"clientChangeId", id}});
        EXPECT_EQ(list.status, 400);
        EXPECT_EQ(list.error(), "Invalid request");
    }
    // The id orders template lists; a save of the profile alone has none to order.
    EXPECT_EQ(save(Json{{"bio", "b"}, {"clientChangeId", "profile-1-abcdefgh"}}).error(), "Invalid request");
    // Any printable ASCII up to 100 characters is an id; null counts as absent.
    const std::string longest = std::string(90, '~') + " !\"#$%&'()";
    EXPECT_EQ(call("PATCH", "/api/appointments/2/status", token,
                   Json{{"status", "completed"}, {"statusNote", "n"}, {"clientChangeId", longest}}).status,
              200);
    EXPECT_EQ(save(Json{{"shifts", shifts}, {"clientChangeId", longest}}).status, 200);
    EXPECT_EQ(save(Json{{"bio", "b"}, {"clientChangeId", nullptr}}).status, 200);
}

TEST_F(PracticeTest, ShiftRefusals) {
    const Json base = {{"clinicId", 1}, {"days", {rules::weekDays()[0]}}, {"startTime", "09:00"}, {"endTime", "13:00"}};
    const auto with = [&](const char* key, Json value) {
        Json s = base;
        s[key] = std::move(value);
        return s;
    };
    const struct {
        Json shift;
        int status;
        const char* error;
    } cases[] = {
        {with("days", {"Monday"}), 400, "Shift days must be valid week days"},
        {with("days", Json::array()), 400, "Shift days must be valid week days"},
        {with("days", {rules::weekDays()[1], rules::weekDays()[1]}), 400, "Shift days must be valid week days"},
        {with("endTime", "09:00"), 400, "Shift start time must be before end time"},
        {with("startTime", "9am"), 400, "Invalid request"},
        {with("clinicId", 999), 404, "Shift clinic not found"},
        {with("clinicId", nullptr), 404, "Shift clinic not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift.dump());
        const Answer a = save(Json{{"shifts", Json::array({c.shift})}});
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
    EXPECT_EQ(doctor()["shifts"].size(), 3u);
}

TEST_F(PracticeTest, DoctorApprovesAndWithdrawsSecretaries) {
    const std::string token = doctorToken();
    const Answer pending = call("GET", "/api/secretaries/pending", token);
    ASSERT_EQ(pending.json["data"].size(), 1u);
    EXPECT_EQ(pending.json["data"][0]["userId"], "demo-secretary-2");
    EXPECT_EQ(pending.json["data"][0]["phone"], "0944000003");

    EXPECT_EQ(call("POST", "/api/secretaries/demo-secretary-2/approve", token).status, 200);
    EXPECT_EQ(call("GET", "/api/secretaries/pending", token).json["data"], Json::array());
    EXPECT_EQ(call("GET", "/api/secretaries", token).json["data"].size(), 2u);
    EXPECT_EQ(call("GET", "/api/portal/workspace", tokenFor("demo-secretary-2")).status, 200);

    EXPECT_EQ(call("DELETE", "/api/secretaries/demo-secretary-2", token).status, 200);
    EXPECT_EQ(call("GET", "/api/secretaries", token).json["data"].size(), 1u);
    for (const char* path : {"/api/secretaries/demo-secretary-2/approve", "/api/secretaries/demo-patient-1/approve",
                             "/api/secretaries/nobody/approve"}) {
        const Answer a = call("POST", path, token);
        EXPECT_EQ(a.status, 404) << path;
    }
    EXPECT_EQ(call("DELETE", "/api/secretaries/demo-secretary-2", token).status, 404);
}

}  // namespace
}  // namespace kelvora::testing
