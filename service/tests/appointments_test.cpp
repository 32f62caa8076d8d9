// Workspace, status changes, walk-ins, visitor suggestions and the spreadsheet export.
#include "test_support.h"

#include <algorithm>
#include <set>

#include "domain/clock.h"

namespace kelvora::testing {
namespace {

TEST_F(ServiceTest, WorkspaceCountsTheDoctorsAppointmentsInTheClinicsDay) {
    const Answer w = call("GET", "/api/portal/workspace", secretaryToken());
    ASSERT_EQ(w.status, 200);
    const Json& data = w.json["data"];
    EXPECT_EQ(data["staff"]["email"], "secretary@kelvora.local");
    EXPECT_EQ(data["doctor"]["uid"], "demo-doctor-1");
    EXPECT_EQ(data["doctor"]["clinics"].size(), 2u);
    EXPECT_EQ(data["doctor"]["shifts"].size(), 3u);
    EXPECT_EQ(data["metrics"]["totalAppointments"], demo.appointments);
    int today = 0, pending = 0, guestPending = 0;
    for (const auto& a : data["appointments"]) {
        today += a["appointmentDate"] == clock::todayInClinic() && a["status"] != "cancelled";
        pending += a["status"] == "pending";
        guestPending += a["status"] == "pending" && a["isGuest"] == true;
    }
    EXPECT_EQ(data["metrics"]["todayAppointments"], today);
    EXPECT_EQ(data["metrics"]["pendingAppointments"], pending);
    EXPECT_EQ(data["metrics"]["guestPendingAppointments"], guestPending);
    EXPECT_GT(guestPending, 0);
}

TEST_F(ServiceTest, WorkspaceLeavesOutAppointmentsOlderThanItsWindow) {
    KELVORA_IN_PROCESS_ONLY("the past booking is written straight into the store: no request or command makes one");
    NewAppointment old;
    old.doctorId = demo.doctorId;
    old.clinicId = demo.clinicIds[0];
    old.patientName = "Old";
    old.appointmentDate = clock::addDays(clock::todayInClinic(), -91);
    old.appointmentTime = "09:00";
    ASSERT_TRUE(store->createAppointment(old).ok());
    const Answer w = call("GET", "/api/portal/workspace", doctorToken());
    EXPECT_EQ(w.json["data"]["appointments"].size(), size_t(demo.appointments));
    EXPECT_EQ(w.json["data"]["metrics"]["totalAppointments"], demo.appointments + 1);
}

TEST_F(ServiceTest, ChangesAnAppointmentsStatusWithItsNote) {
    const Answer a = call("PATCH", "/api/appointments/2/status", secretaryToken(),
                          Json{{"status", "completed"}, {"statusNote", "  done  "}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["data"]["status"], "completed");
    EXPECT_EQ(a.json["data"]["statusNote"], "done");
}

TEST_F(ServiceTest, StatusChangeQueuedForAQueuedWalkInReachesItsBooking) {
    const std::string token = secretaryToken();
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, walkIn("portal-walkin-5-abcdefgh")).status, 201);
    const Answer a = call("PATCH", "/api/appointments/pending-portal-walkin-5-abcdefgh/status", token,
                          Json{{"status", "completed"}, {"statusNote", "n"}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["data"]["clientRequestId"], "portal-walkin-5-abcdefgh");
    EXPECT_EQ(a.json["data"]["status"], "completed");
    EXPECT_EQ(call("PATCH", "/api/appointments/pending-portal-walkin-unknown/status", token,
                   Json{{"status", "completed"}}).status,
              404);
}

TEST_F(ServiceTest, StatusChangeRefusals) {
    // A second doctor with a clinic and one booking, to test relations across practices.
    ASSERT_EQ(call("POST", "/api/auth/register/doctor", "",
                   Json{{"name", "Other"}, {"email", "other@kelvora.local"}, {"phone", "0999888777"}, {"password", "secret1"},
                        {"specialtyId", 1}, {"experience", 1}, {"consultationFee", 1}}).status,
              201);
    const std::string other = login("other@kelvora.local", "secret1");
    const Answer practice = call("PATCH", "/api/profile/doctor", other,
                                 Json{{"clinics", Json::array({{{"name", "C"}, {"governorate", "G"}, {"address", "A"}}})}});
    ASSERT_EQ(practice.status, 200) << practice.body;
    Json booking = walkIn("other-doctor-1");
    booking["doctorId"] = practice.json["data"]["id"];
    booking["clinicId"] = practice.json["data"]["clinics"][0]["id"];
    const Answer booked = call("POST", "/api/appointments/walk-in", other, booking);
    ASSERT_EQ(booked.status, 201) << booked.body;
    const int64_t foreign = booked.json["data"]["id"];
    const std::string token = doctorToken();
    const struct {
        std::string path;
        Json body;
        int status;
        const char* error;
    } cases[] = {
        {"/api/appointments/99999/status", Json{{"status", "confirmed"}, {"statusNote", "n"}}, 404, "Appointment not found"},
        {"/api/appointments/abc/status", Json{{"status", "confirmed"}}, 404, "Appointment not found"},
        {"/api/appointments/" + std::to_string(foreign) + "/status", Json{{"status", "confirmed"}, {"statusNote", "n"}}, 403,
         "Appointment access denied"},
        {"/api/appointments/2/status", Json{{"status", "pending"}}, 400, "Invalid request"},
        {"/api/appointments/2/status", Json{{"statusNote", "x"}}, 400, "Invalid request"},
        {"/api/appointments/2/status", Json{{"status", "confirmed"}}, 400, "Invalid request"},
        {"/api/appointments/2/status", Json{{"status", "confirmed"}, {"statusNote", " \u00A0 "}}, 400, "Invalid request"},
        {"/api/appointments/2/status", Json{{"status", "confirmed"}, {"statusNote", nullptr}}, 400, "Invalid request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.dump());
        const Answer a = call("PATCH", c.path, token, c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
}

// A desk is one session: every sign-in is a desk of its own, with its own clock.
TEST_F(ServiceTest, StatusChangeIsAppliedOnlyWhileNoNewerChangeOfTheBookingWasApplied) {
    const std::string deskA = doctorToken(), deskB = secretaryToken();
    const std::string deskAAgain = doctorToken();  // the same account signed in again
    const struct {
        const std::string& desk;
        const char* id;  // nullptr: sent without an id
        const char* status;
        const char* note;
        const char* storedStatus;
        const char* storedNote;
        const char* why;
    } steps[] = {
        {deskA, "status-2000-aaaaaaaa", "confirmed", "x", "confirmed", "x", "a first change"},
        {deskB, "status-1500-bbbbbbbb", "completed", "y", "completed", "y", "another desk's change arrives later: it wins"},
        {deskA, "status-2000-aaaaaaaa", "confirmed", "x", "completed", "y", "a second delivery of an applied change"},
        {deskA, "status-1000-cccccccc", "cancelled", "w", "completed", "y",
         "the desk's change made before its applied one, arriving late for the first time"},
        {deskAAgain, "status-2000-aaaaaaaa", "confirmed", "x", "completed", "y", "an applied change sent again after signing in again"},
        {deskB, "status-999-dddddddd", "cancelled", "b", "completed", "y", "older than the desk's own applied change"},
        {deskA, "status-3000-eeeeeeee", "cancelled", "z", "cancelled", "z", "the desk's newer change"},
        {deskA, nullptr, "confirmed", "plain", "confirmed", "plain", "a change without an id, as before"},
        {deskA, "an id of another form", "completed", "c", "completed", "c", "an id without a time"},
        {deskA, nullptr, "confirmed", "p", "confirmed", "p", "a change without an id"},
        {deskA, "an id of another form", "completed", "c", "confirmed", "p", "the id without a time again"},
    };
    std::set<std::string> members;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        Json body{{"status", step.status}, {"statusNote", step.note}};
        if (step.id) body["clientChangeId"] = step.id;
        const Answer a = call("PATCH", "/api/appointments/2/status", step.desk, body);
        ASSERT_EQ(a.status, 200) << a.body;
        // Applied or not, the answer is the booking as it stands, in the usual shape.
        std::set<std::string> keys;
        for (auto it = a.json["data"].begin(); it != a.json["data"].end(); ++it) keys.insert(it.key());
        if (members.empty()) members = keys;
        EXPECT_EQ(keys, members);
        EXPECT_EQ(a.json["data"]["id"], 2);
        EXPECT_EQ(a.json["data"]["status"], step.storedStatus);
        EXPECT_EQ(a.json["data"]["statusNote"], step.storedNote);
        const Json appointments = call("GET", "/api/portal/workspace", deskB).json["data"]["appointments"];
        const auto stored = std::find_if(appointments.begin(), appointments.end(), [](const Json& x) { return x["id"] == 2; });
        ASSERT_NE(stored, appointments.end());
        EXPECT_EQ((*stored)["status"], step.storedStatus);
        EXPECT_EQ((*stored)["statusNote"], step.storedNote);
    }
}

TEST_F(ServiceTest, ReopeningACancelledBookingCannotDoubleBookItsSlot) {
    const std::string token = doctorToken();
    const Answer first = call("POST", "/api/appointments/walk-in", token, walkIn("r-1"));
    ASSERT_EQ(first.status, 201);
    const std::string id = std::to_string(first.json["data"]["id"].get<int64_t>());
    ASSERT_EQ(call("PATCH", "/api/appointments/" + id + "/status", token,
                   Json{{"status", "cancelled"}, {"statusNote", "n"}}).status,
              200);
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, walkIn("r-2")).status, 201);
    const Answer reopen =
        call("PATCH", "/api/appointments/" + id + "/status", token, Json{{"status", "confirmed"}, {"statusNote", "n"}});
    EXPECT_EQ(reopen.status, 409);
    EXPECT_EQ(reopen.error(), "This appointment slot is already booked");
}

TEST_F(ServiceTest, WalkInIsBookedOnceWhateverTheReplays) {
    const std::string token = secretaryToken();
    const int64_t before = countRows("appointments");
    const Answer first = call("POST", "/api/appointments/walk-in", token, walkIn("portal-walkin-1-abcdefgh"));
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.json["data"]["clientRequestId"], "portal-walkin-1-abcdefgh");
    EXPECT_EQ(first.json["data"]["walkIn"], true);
    EXPECT_EQ(first.json["data"]["isGuest"], true);
    EXPECT_EQ(first.json["data"]["status"], "confirmed");
    const Answer replay = call("POST", "/api/appointments/walk-in", token, walkIn("portal-walkin-1-abcdefgh"));
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.json["data"]["id"], first.json["data"]["id"]);
    EXPECT_EQ(countRows("appointments"), before + 1);
    const Answer reused = call("POST", "/api/appointments/walk-in", token, walkIn("portal-walkin-1-abcdefgh", "16:00"));
    EXPECT_EQ(reused.status, 409);
    EXPECT_EQ(countRows("appointments"), before + 1);
}

TEST_F(ServiceTest, WalkInRefusals) {
    config.activeAppointmentLimit = 2;
    const std::string token = doctorToken();
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, walkIn("a-1", "15:00")).status, 201);
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, walkIn("a-2", "15:30")).status, 201);
    const auto with = [](Json body, const char* key, Json value) {
        if (value.is_null()) body.erase(key);
        else body[key] = std::move(value);
        return body;
    };
    const struct {
        Json body;
        int status;
        const char* error;
    } cases[] = {
        {walkIn("b-1", "15:00"), 409, "This appointment slot is already booked"},
        {walkIn("b-2", "17:00"), 409, "Too many active appointments at this clinic"},
        {with(walkIn("b-3"), "clinicId", 999), 404, "Clinic not found"},
        {with(walkIn("b-4"), "doctorId", 999), 403, "Appointment access denied"},
        {with(walkIn("b-5"), "appointmentDate", "2026-02-30"), 400, "Invalid request"},
        {with(walkIn("b-6"), "appointmentTime", "25:00"), 400, "Invalid request"},
        {with(walkIn("b-7"), "patientName", "  "), 400, "Invalid request"},
        {with(walkIn("b-8"), "patientPhone", nullptr), 400, "Invalid request"},
        {with(walkIn("b-9"), "patientAge", 121), 400, "Invalid request"},
        {with(walkIn("b-10"), "patientGender", "other"), 400, "Invalid request"},
        {with(walkIn("b-11"), "status", "completed"), 400, "Invalid request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer a = call("POST", "/api/appointments/walk-in", token, c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.error(), c.error);
    }
}

TEST_F(ServiceTest, WalkInDatesStayWithinAYearOfTheClinicsDay) {
    const std::string token = doctorToken();
    const std::string today = clock::todayInClinic();
    const struct {
        std::string date;
        int status;
    } cases[] = {
        {"9999-12-31", 400},
        {"2020-01-01", 400},
        {clock::addDays(today, -1), 201},  // yesterday's walk-in, replayed this morning
        {clock::addOneYear(today), 201},
        {clock::addDays(clock::addOneYear(today), 1), 400},
        {clock::addDays(today, -365), 201},
        {clock::addDays(today, -367), 400},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        Json body = walkIn("dated-" + std::to_string(++n));
        body["appointmentDate"] = c.date;
        body["patientPhone"] = "09880000" + std::to_string(10 + n);
        const Answer a = call("POST", "/api/appointments/walk-in", token, body);
        EXPECT_EQ(a.status, c.status) << a.body;
    }
}

TEST_F(ServiceTest, WorkspaceEndsAtItsUpperBound) {
    config.workspaceAheadDays = 30;
    const std::string token = doctorToken();
    const std::string today = clock::todayInClinic();
    Json near = walkIn("ahead-20");
    near["appointmentDate"] = clock::addDays(today, 20);
    Json far = walkIn("ahead-40");
    far["appointmentDate"] = clock::addDays(today, 40);
    far["patientPhone"] = "0999 123 457";
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, near).status, 201);
    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, far).status, 201);
    std::set<std::string> dates;
    const Answer workspace = call("GET", "/api/portal/workspace", token);
    ASSERT_EQ(workspace.status, 200) << workspace.body;
    for (const auto& a : workspace.json["data"]["appointments"])
        dates.insert(a.value("appointmentDate", ""));
    EXPECT_TRUE(dates.count(near["appointmentDate"].get<std::string>()));
    EXPECT_FALSE(dates.count(far["appointmentDate"].get<std::string>()));
}

TEST_F(ServiceTest, SuggestsEarlierWalkInVisitorsNewestFirst) {
    const std::string token = doctorToken();
    const Answer byPhone = call("GET", "/api/portal/patient-suggestions?query=0933%20200", token);
    ASSERT_EQ(byPhone.status, 200);
    const Json& list = byPhone.json["data"];
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), 8u);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(list[i - 1]["lastAppointmentDate"].get<std::string>() + list[i - 1]["lastAppointmentTime"].get<std::string>(),
                  list[i]["lastAppointmentDate"].get<std::string>() + list[i]["lastAppointmentTime"].get<std::string>());
    const Json& top = list[0];
    EXPECT_EQ(top["lastVisitLabel"], "آخر زيارة: " + top["lastAppointmentDate"].get<std::string>() + " " +
                                         top["lastAppointmentTime"].get<std::string>());

    ASSERT_EQ(call("POST", "/api/appointments/walk-in", token, walkIn("s-1")).status, 201);
    const Answer byName = call("GET", "/api/portal/patient-suggestions?query=walk", token);
    ASSERT_EQ(byName.json["data"].size(), 1u);
    EXPECT_EQ(byName.json["data"][0]["patientName"], "Walk In");
    for (const char* wildcard : {"%25%25", "__", "%5C%5C"})
        EXPECT_EQ(call("GET", std::string("/api/portal/patient-suggestions?query=") + wildcard, token).json["data"],
                  Json::array())
            << wildcard;
    EXPECT_EQ(call("GET", "/api/portal/patient-suggestions?query=w", token).json["data"], Json::array());
}

TEST_F(ServiceTest, ExportsTheRangeAsASpreadsheetFile) {
    const std::string today = clock::todayInClinic();
    const std::string from = clock::addDays(today, -3), to = clock::addDays(today, 3);
    const Answer a = call("GET", "/api/portal/export?dateFrom=" + from + "&dateTo=" + to, doctorToken(),
                          std::nullopt, {{"Origin", "kelvora://localhost"}});
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("Content-Disposition"), "attachment; filename=\"appointments-" + from + "-to-" + to + ".xlsx\"");
    EXPECT_EQ(a.header("Access-Control-Expose-Headers"), "Content-Disposition");
    EXPECT_EQ(a.header("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    ASSERT_GT(a.body.size(), 1000u);
    EXPECT_EQ(a.body.substr(0, 2), "PK");  // a zip container, as every .xlsx is
}

TEST_F(ServiceTest, ExportRefusesMissingUnorderedOrOverlongRanges) {
    const std::string token = doctorToken();
    for (const char* query : {"", "?dateFrom=2026-01-01", "?dateFrom=2026-02-01&dateTo=2026-01-01",
                              "?dateFrom=2025-01-01&dateTo=2026-01-02", "?dateFrom=2026-13-01&dateTo=2026-12-01",
                              "?dateFrom=2026-01-01'&dateTo=2026-01-02"}) {
        SCOPED_TRACE(query);
        const Answer a = call("GET", std::string("/api/portal/export") + query, token);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.error(), "Invalid request");
    }
    EXPECT_EQ(call("GET", "/api/portal/export?dateFrom=2024-02-29&dateTo=2025-02-28", token).status, 200);
}

}  // namespace
}  // namespace kelvora::testing
