// The Workspace answer's entity tag: what renews it, what leaves it, and the 304 a desk's
// revalidation gets while it holds.
#include "test_support.h"

#include <functional>

#include "domain/clock.h"

namespace kelvora::testing {
namespace {

// Checks the caching headers and weak entity tag on the Workspace answer by fetching it through
// call(), reading its ETag and then fetching it again with If-None-Match. The first two tests pin
// the headers and the matching rules for one caller. The third shows that the tag follows the
// person, not the session. The last runs a table of writes in order over shared demo data and,
// around each one, compares the doctor's and the secretary's tags.
const std::string kWorkspace = "/api/portal/workspace";

TEST_F(ServiceTest, WorkspaceIsTaggedForTheDesksOwnCacheAndOtherAnswersAreNotKept) {
    const Answer w = call("GET", kWorkspace, doctorToken());
    ASSERT_EQ(w.status, 200) << w.body;
    // Both ends are checked because later cases slice the tag at these fixed positions: two
    // characters for W/ and one for each quote.
    EXPECT_TRUE(w.header("ETag").starts_with("W/\"")) << w.header("ETag");
    EXPECT_TRUE(w.header("ETag").ends_with("\"")) << w.header("ETag");
    EXPECT_EQ(w.header("Cache-Control"), "private, no-cache");
    // Counting header lines makes sure Vary arrives as a single line listing all three fields.
    EXPECT_EQ(w.headers.count("Vary"), 1u);
    EXPECT_EQ(w.header("Vary"), "Origin, Authorization, Accept-Encoding");  // large enough to travel compressed

    // Called without a token; this answer carries no-store and no tag at all.
    const Answer specialties = call("GET", "/api/specialties");
    EXPECT_EQ(specialties.header("Cache-Control"), "no-store");
    EXPECT_EQ(specialties.header("ETag"), "");
}

TEST_F(ServiceTest, WorkspaceRevalidationAnswers304OnlyWhenATagMatches) {
    const std::string token = secretaryToken();
    const Answer full = call("GET", kWorkspace, token);
    ASSERT_EQ(full.status, 200) << full.body;
    const std::string tag = full.header("ETag");
    // For a tag W/"abc", this gives "abc" with its quotes, which still matches because
    // If-None-Match compares tags weakly.
    const std::string strong = tag.substr(2);  // the same tag without W/
    // Each case pairs request headers with the status they must get. A match in any list entry, or
    // on either of two header lines, or a star, is enough. With tag W/"abc" the failing forms are
    // "ab" (last character cut), abc (no quotes) and W/"abc (no closing quote).
    const struct {
        httplib::Headers conditions;
        int status;
    } cases[] = {
        {{{"If-None-Match", tag}}, 304},
        {{{"If-None-Match", strong}}, 304},  // compared weakly
        {{{"If-None-Match", "\"a,b\", W/\"older\" ,  " + tag}}, 304},
        {{{"If-None-Match", "*"}}, 304},
        {{{"If-None-Match", "\"other\""}, {"If-None-Match", tag}}, 304},  // two header lines
        {{}, 200},
        {{{"If-None-Match", ""}}, 200},
        {{{"If-None-Match", "W/\"older\""}}, 200},
        {{{"If-None-Match", strong.substr(0, strong.size() - 2) + "\""}}, 200},
        {{{"If-None-Match", tag.substr(3, tag.size() - 4)}}, 200},  // unquoted: not a tag
        {{{"If-None-Match", "W/" + strong.substr(0, strong.size() - 1)}}, 200},  // unterminated
    };
    for (const auto& c : cases) {
        // Each case is labelled by its first header value, or "none" when it sends no headers.
        SCOPED_TRACE(c.conditions.empty() ? std::string("none") : c.conditions.begin()->second);
        const Answer a = call("GET", kWorkspace, token, std::nullopt, c.conditions);
        EXPECT_EQ(a.status, c.status);
        // Nothing is written between these calls, so a 200 still carries the first tag.
        EXPECT_EQ(a.header("ETag"), tag);
        EXPECT_EQ(a.header("Cache-Control"), "private, no-cache");
        // A 304 has an empty body, and a 200 repeats the data of the first fetch.
        if (c.status == 304) EXPECT_EQ(a.body, "");
        else EXPECT_EQ(a.json["data"], full.json["data"]);
    }
}

TEST_F(ServiceTest, WorkspaceTagIsTheCallersOwn) {
    // The two doctorToken() calls open two sessions for the same doctor.
    const std::string doctor = doctorToken(), secondDoctorSession = doctorToken(), secretary = secretaryToken();
    const std::string doctorTag = call("GET", kWorkspace, doctor).header("ETag");
    const std::string secretaryTag = call("GET", kWorkspace, secretary).header("ETag");
    EXPECT_NE(doctorTag, secretaryTag);
    // The same person in another session sees the same answer.
    EXPECT_EQ(call("GET", kWorkspace, secondDoctorSession).header("ETag"), doctorTag);
    // Another caller's tag is no revalidation of this caller's answer.
    const Answer crossed = call("GET", kWorkspace, secretary, std::nullopt, {{"If-None-Match", doctorTag}});
    // The doctor's tag does not revalidate the secretary's answer, which comes back in full and in
    // the secretary's role.
    EXPECT_EQ(crossed.status, 200);
    EXPECT_EQ(crossed.json["data"]["staff"]["role"], "secretary");
}

TEST_F(ServiceTest, EveryWriteTheWorkspaceShowsRenewsItsTagAndNoOtherDoes) {
    // The reason string says that most of these writes go straight into the store, which is only
    // reachable in process.
    KELVORA_IN_PROCESS_ONLY("most of its writes go straight into the store (another practice's bookings and profile)");
    const std::string doctor = doctorToken(), secretary = secretaryToken();
    // A second doctor, whose writes must leave the first one's tag alone.
    const auto other = store->createDoctorAccount({Role::Doctor, "Other", "other@kelvora.local", "0999888777", "x", ""},
                                                  {1, 1, 1});
    // The second doctor gets a clinic so that its booking below has a clinic id to use.
    const int64_t otherId = *store->doctorIdForUser(other.value().uid);
    ProfileChange otherClinic;
    otherClinic.clinics = std::vector<Clinic>{{0, "C", "G", "A", "", std::nullopt, std::nullopt, Json::object()}};
    const int64_t otherClinicId = store->updateDoctorProfile(otherId, otherClinic).value().clinics[0].id;

    // An ASSERT inside a lambda only returns from the lambda, so a failed PATCH is reported but
    // the case's checks still run.
    const auto profile = [&](const Json& change) {
        ASSERT_EQ(call("PATCH", "/api/profile/doctor", doctor, change).status, 200);
    };
    // These read the current lists so that each PATCH sends them back with a single change.
    const auto clinics = [&] { return call("GET", kWorkspace, doctor).json["data"]["doctor"]["clinics"]; };
    const auto shifts = [&] { return call("GET", kWorkspace, doctor).json["data"]["doctor"]["shifts"]; };
    // Cases run in order and build on each other. The replay reuses the previous walk-in's key and
    // expects 200 with no renewal. The refusal uses a new key at the same 15:00 slot and gets 409.
    // The removal follows the approval of the same secretary.
    const struct {
        const char* write;
        std::function<void()> run;
        bool renews;
    } cases[] = {
        {"status change", [&] { ASSERT_EQ(call("PATCH", "/api/appointments/2/status", secretary,
                                                Json{{"status", "completed"}, {"statusNote", "done"}}).status, 200); }, true},
        {"walk-in", [&] { ASSERT_EQ(call("POST", "/api/appointments/walk-in", secretary,
                                          walkIn("portal-walkin-1-abcdefgh", "15:00")).status, 201); }, true},
        {"walk-in replayed", [&] { ASSERT_EQ(call("POST", "/api/appointments/walk-in", secretary,
                                                   walkIn("portal-walkin-1-abcdefgh", "15:00")).status, 200); }, false},
        {"walk-in refused", [&] { ASSERT_EQ(call("POST", "/api/appointments/walk-in", secretary,
                                                  walkIn("portal-walkin-2-abcdefgh", "15:00")).status, 409); }, false},
        {"booking made elsewhere", [&] {
             NewAppointment a;
             a.doctorId = demo.doctorId;
             a.clinicId = demo.clinicIds[0];
             a.patientName = "Booked Online";
             a.appointmentDate = clock::addDays(clock::todayInClinic(), 3);
             // This booking is written directly into the store for the demo doctor, three days
             // ahead, and must still renew the tag.
             a.appointmentTime = "23:45";
             ASSERT_TRUE(store->createAppointment(a).ok());
         }, true},
        {"profile", [&] { profile(Json{{"bio", "New bio"}}); }, true},
        {"doctor's name", [&] { profile(Json{{"name", "Dr Renamed"}}); }, true},
        {"clinics", [&] {
             Json list = clinics();
             list[0]["address"] = "New address";
             profile(Json{{"clinics", list}});
         }, true},
        {"weekly templates", [&] {
             Json list = shifts();
             // This drops the first weekly template before the list is sent back.
             list.erase(0);
             profile(Json{{"shifts", list}});
         }, true},
        {"publication", [&] { ASSERT_TRUE(store->setPublication(demo.doctorUid, PublicationStatus::Pending).ok()); }, true},
        {"secretary approved", [&] {
             ASSERT_EQ(call("POST", "/api/secretaries/demo-secretary-2/approve", doctor).status, 200);
         }, true},
        {"secretary removed", [&] {
             ASSERT_EQ(call("DELETE", "/api/secretaries/demo-secretary-2", doctor).status, 200);
         }, true},
        {"chat message", [&] {
             // A chat message is expected to leave both tags unchanged.
             const std::string path = "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages";
             ASSERT_EQ(call("POST", path, doctor, Json{{"text", "hello"}}).status, 201);
         }, false},
        {"another doctor's booking and profile", [&] {
             NewAppointment a;
             a.doctorId = otherId;
             a.clinicId = otherClinicId;
             a.patientName = "P";
             a.appointmentDate = clock::addDays(clock::todayInClinic(), 1);
             a.appointmentTime = "10:00";
             // Every write here targets the second doctor, so neither of the first doctor's desks
             // may see a new tag.
             ASSERT_TRUE(store->createAppointment(a).ok());
             ProfileChange bio;
             bio.bio = "Other bio";
             ASSERT_TRUE(store->updateDoctorProfile(otherId, bio).ok());
             ASSERT_TRUE(store->setPublication(other.value().uid, PublicationStatus::Approved).ok());
         }, false},
    };
    // Index 0 is the doctor and index 1 the secretary. A renewing write must give 200 with a new
    // tag when the old tag is sent back; any other write must give 304 with the same tag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        std::string before[2];
        for (int i = 0; i < 2; ++i) before[i] = call("GET", kWorkspace, i ? secretary : doctor).header("ETag");
        c.run();
        for (int i = 0; i < 2; ++i) {
            const Answer a = call("GET", kWorkspace, i ? secretary : doctor, std::nullopt, {{"If-None-Match", before[i]}});
            EXPECT_EQ(a.status, c.renews ? 200 : 304) << (i ? "secretary" : "doctor");
            EXPECT_EQ(a.header("ETag") != before[i], c.renews) << (i ? "secretary" : "doctor");
        }
    }
}

}  // namespace
}  // namespace kelvora::testing
