// The answers' JSON text, byte for byte as the document trees of reference_views.h dumped it:
// on the demo data and on records full of awkward text.
#include "domain/clock.h"
#include "domain/crypto.h"
#include "reference_views.h"
#include "test_support.h"

namespace kelvora::testing {
namespace {

namespace ref = reference;

// Text that escaping gets wrong most easily: right-to-left script, quotes, backslashes, every
// control character, the last ASCII character, characters outside the first plane, slashes.
const std::vector<std::string> kAwkward = {
    "",
    "ليلى \"حداد\" \\ الشامي",
    std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 15),
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
    "emoji 😀 and </script> and a/b and \\u0041",
    "line one\r\nline two\ttabbed \"quoted\" \\\\",
    "مرحبا\u200f\u202e(RTL) ﷽",
};

// The JSON text of an answer as the service sends it, and what the document trees would have sent.
struct Expected {
    std::string path;
    std::string body;
};

class AnswerText : public ServiceTest {
protected:
    // Every answer with records the desk of `uid` reads, as the reference builds them from the store.
    std::vector<Expected> expectedFor(const std::string& uid, const std::string& token) {
        const auto caller = store->callerForSession(crypto::digest(token), clock::nowSeconds());
        EXPECT_TRUE(caller.has_value());
        if (!caller) return {};
        const int64_t doctorId = caller->doctorId;
        const std::string today = clock::todayInClinic();
        const Workspace w = store->workspace(*caller, today, clock::addDays(today, -config.workspaceWindowDays),
                                             clock::addDays(today, config.workspaceAheadDays));
        std::vector<Expected> out;
        out.push_back({"/api/portal/workspace", ref::answer(ref::workspace(w))});
        const auto chats = store->chats(doctorId);
        out.push_back({"/api/chats", ref::answer(ref::list(chats, ref::chat))});
        for (const auto& chat : chats) {
            const auto messages = store->messages(doctorId, chat.id, 200);
            out.push_back({"/api/chats/" + std::to_string(chat.id) + "/messages",
                           ref::answer(ref::list(messages.value(), ref::message))});
        }
        for (const std::string query : {"ليلى", "0955", "09"}) {
            out.push_back({"/api/portal/patient-suggestions?query=" + httplib::detail::encode_query_param(query),
                           ref::answer(ref::list(store->patientSuggestions(doctorId, query,
                                                                           query[0] == '0' ? query : "", 8),
                                                 ref::suggestion))});
        }
        if (uid == demo.doctorUid) {
            out.push_back({"/api/secretaries",
                           ref::answer(ref::list(store->secretaries(doctorId, SecretaryStatus::Approved), ref::secretary))});
            out.push_back({"/api/secretaries/pending",
                           ref::answer(ref::list(store->secretaries(doctorId, SecretaryStatus::Pending), ref::secretary))});
        }
        return out;
    }

    void expectSameText(const std::string& uid) {
        const std::string token = tokenFor(uid);
        for (const auto& e : expectedFor(uid, token)) {
            const Answer a = call("GET", e.path, token);
            ASSERT_EQ(a.status, 200) << e.path << " " << a.body;
            EXPECT_EQ(a.body, e.body) << e.path;
        }
    }
};

TEST_F(AnswerText, DemoAnswersAreTheSameBytes) {
    expectSameText(demo.doctorUid);
    expectSameText("demo-secretary-1");
}

TEST_F(AnswerText, AwkwardTextIsWrittenAsBefore) {
    const int64_t doctorId = demo.doctorId;
    // A clinic with members the service does not know, sorted among its own; shifts with none.
    ProfileChange profile;
    profile.bio = kAwkward[1] + kAwkward[3];
    profile.gender.emplace();  // no gender: null
    profile.experience = 2.5;
    profile.consultationFee = 12500.75;
    Json extra = {{"zeta", kAwkward[2]}, {"alpha", nullptr}, {"nested", {{"list", Json::array()}, {"n", 2.5}}}};
    const DoctorProfile before = *store->doctorProfile(doctorId);
    profile.clinics = before.clinics;  // the demo's clinics have appointments: they stay
    profile.clinics->push_back({0, kAwkward[1], kAwkward[5], kAwkward[4], "", 33.5035, -0.1, extra});
    profile.clinics->push_back({0, "", "", "", "", 1e21, 12.0, Json::object()});
    const auto changed = store->updateDoctorProfile(doctorId, profile);
    ASSERT_TRUE(changed.ok()) << refusalText(changed.refusal());
    const auto& clinics = changed.value().clinics;
    ProfileChange shifts;
    shifts.shifts = before.shifts;
    shifts.shifts->push_back({0, "", clinics[clinics.size() - 2].id, {}, "09:00", "13:00", Json::array(), Json{{"note", kAwkward[6]}}});
    ASSERT_TRUE(store->updateDoctorProfile(doctorId, shifts).ok());

    const std::string today = clock::todayInClinic();
    for (size_t i = 0; i < kAwkward.size(); ++i) {
        NewAppointment a;
        a.doctorId = doctorId;
        a.clinicId = clinics[clinics.size() - 1 - i % 2].id;
        a.patientName = "ليلى " + kAwkward[i];
        a.patientPhone = "0999" + std::to_string(100000 + i);
        a.patientNotes = kAwkward[(i + 1) % kAwkward.size()];
        a.statusNote = kAwkward[i];
        a.patientGender = kAwkward[(i + 2) % kAwkward.size()];
        if (i % 2) a.patientAge = int(i) * 7;
        a.appointmentDate = clock::addDays(today, int(i) + 30);
        a.appointmentTime = "11:15";
        a.clientRequestId = i % 3 ? "awkward-" + std::to_string(i) : "";
        ASSERT_TRUE(store->createAppointment(a).ok()) << i;
    }
    for (const auto& text : kAwkward) {
        if (text.empty()) continue;
        MessagePost post;
        post.doctorId = doctorId;
        post.chatId = demo.chatIds[0];
        post.authorUid = demo.doctorUid;
        post.sentBy = store->findUserByUid(demo.doctorUid)->id;
        post.text = text;
        ASSERT_TRUE(store->postMessage(post).ok());
    }
    expectSameText(demo.doctorUid);
    expectSameText("demo-secretary-1");
}

}  // namespace
}  // namespace kelvora::testing
