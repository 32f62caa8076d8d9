// The answers' JSON text, byte for byte as the document trees of reference_views.h dumped it:
// on the demo data and on records full of awkward text.
#include <functional>
#include <limits>
#include <random>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "http/json_writer.h"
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

std::string written(const std::function<void(JsonWriter&)>& write) {
    JsonWriter w;
    write(w);
    return w.take().text;
}

TEST(JsonWriterText, StringsAreEscapedAsTheDocumentTreesEscapedThem) {
    std::vector<std::string> cases = kAwkward;
    // Malformed UTF-8: impossible bytes, cut sequences, overlong forms, surrogates, beyond U+10FFFF.
    for (const char* bad : {"\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xc2", "a\xc2", "\xc2\x41", "\xe0\x80\x80",
                            "\xe0\xa0", "\xe0\xa0\x41", "\xed\xa0\x80", "\xed\x9f\xbf", "\xef\xbf\xbf",
                            "\xf0\x80\x80\x80", "\xf0\x90\x80", "\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf",
                            "\xf5\x80", "\xff\xfe", "\xd9\x84\xd9", "\xd9\x84\xd9\xd9\x84"})
        cases.push_back(bad);
    cases.push_back(std::string("nul \0 inside", 12));
    // And many random mixtures of the bytes where the rules change.
    const unsigned char bytes[] = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x1f, 0x20, '"', '\\', '/', 'a', 0x7f, 0x80, 0x8f, 0x90,
                                   0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xd9, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1,
                                   0xf4, 0xf5, 0xff};
    std::mt19937 random(20261215);
    for (int n = 0; n < 20000; ++n) {
        std::string s(random() % 12, ' ');
        for (char& c : s) c = char(bytes[random() % sizeof bytes]);
        cases.push_back(s);
    }
    for (const auto& s : cases) {
        ASSERT_EQ(written([&](JsonWriter& w) { w.value(s); }), ref::dump(Json(s))) << ::testing::PrintToString(s);
        ASSERT_EQ(written([&](JsonWriter& w) { w.beginObject().member(s, 1).endObject(); }), ref::dump(Json{{s, 1}}));
    }
}

TEST(JsonWriterText, ValuesAndNestingAreWrittenAsTheDocumentTreesWroteThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const double d : {0.0, -0.0, 0.1, 2.5, 1e21, 1e-7, 33.5035, -36.2489, 25000.0, 1.0 / 3, nan, inf, -inf})
        EXPECT_EQ(written([&](JsonWriter& w) { w.value(d); }), ref::dump(Json(d))) << d;
    for (const int64_t i : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
        EXPECT_EQ(written([&](JsonWriter& w) { w.value(i); }), ref::dump(Json(i)));
    const std::optional<int> none;
    const Json doc = {{"kept", {{"b", Json::array()}, {"a", nullptr}}}};
    EXPECT_EQ(written([&](JsonWriter& w) {
                  w.beginObject().key("a").beginArray().endArray().key("b").beginObject().endObject();
                  w.member("c", true).member("d", false).member("e", none).member("f", std::optional<int>(7));
                  w.key("g").beginArray().beginArray().endArray().value(nullptr).beginObject().endObject().value(doc).endArray();
                  w.member("h", JsonText{"[1,2]"}).endObject();
              }),
              ref::dump(Json{{"a", Json::array()}, {"b", Json::object()}, {"c", true}, {"d", false}, {"e", nullptr}, {"f", 7},
                             {"g", {Json::array(), nullptr, Json::object(), doc}}, {"h", {1, 2}}}));
}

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
        const auto page = [](const auto& found, auto view, int number) {
            return ref::dump(Json{{"data", ref::list(found.items, view)},
                                  {"pagination", {{"page", number}, {"hasNextPage", found.hasNextPage},
                                                  {"nextPage", found.hasNextPage ? number + 1 : 0}}}});
        };
        const auto specialty = [](const Specialty& s) { return Json{{"id", s.id}, {"name", s.name}}; };
        const auto listed = [](const DoctorListItem& d) { return Json{{"id", d.id}, {"name", d.name}, {"specialty", d.specialty}}; };
        out.push_back({"/api/specialties?page=1&limit=3", page(store->specialties(1, 3), specialty, 1)});
        out.push_back({"/api/specialties?page=2&limit=3", page(store->specialties(2, 3), specialty, 2)});
        out.push_back({"/api/doctors", page(store->doctors(1, 20), listed, 1)});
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
