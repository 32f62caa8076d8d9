// Patient chats and the support chat of a doctor's desk.
#include "test_support.h"

namespace kelvora::testing {
namespace {

TEST_F(ServiceTest, ListsTheDesksChatsWithTheirParticipants) {
    const Answer a = call("GET", "/api/chats", secretaryToken(), std::nullopt, {{"Accept", "application/json"}});
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(a.json["data"].size(), 3u);
    for (const auto& chat : a.json["data"]) {
        EXPECT_TRUE(chat["id"].is_string());
        EXPECT_EQ(chat["participantIds"][0], "demo-doctor-1");
        const std::string other = chat["participantIds"][1];
        EXPECT_FALSE(chat["participantNames"][other].get<std::string>().empty());
        if (chat["type"] == "support") EXPECT_EQ(other, "kelvora-support");
        else EXPECT_FALSE(chat["participantPhones"][other].get<std::string>().empty());
        EXPECT_FALSE(chat["lastMessage"].get<std::string>().empty());
    }
}

TEST_F(ServiceTest, OpensTheSameChatWithAPatientEveryTime) {
    const std::string token = doctorToken();
    const Answer existing = call("POST", "/api/chats", token, Json{{"peerUid", "demo-patient-1"}});
    EXPECT_EQ(existing.status, 200);
    EXPECT_EQ(existing.json["data"]["id"], std::to_string(demo.chatIds[0]));
    const Answer created = call("POST", "/api/chats", token, Json{{"peerUid", "demo-patient-3"}});
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(call("POST", "/api/chats", token, Json{{"peerUid", "demo-patient-3"}}).json["data"]["id"],
              created.json["data"]["id"]);
    const Answer support = call("POST", "/api/chats/support", token, Json::object());
    EXPECT_EQ(support.status, 200);
    EXPECT_EQ(support.json["data"]["id"], std::to_string(demo.supportChatId));
    EXPECT_EQ(support.json["data"]["type"], "support");
}

TEST_F(ServiceTest, OpensChatsOnlyWithThisDoctorsPatients) {
    const std::string token = doctorToken();
    for (const char* peer : {"nobody", "demo-secretary-1", "demo-doctor-1"}) {
        const Answer a = call("POST", "/api/chats", token, Json{{"peerUid", peer}});
        EXPECT_EQ(a.status, 404) << peer;
    }
    EXPECT_EQ(call("POST", "/api/chats", token, Json{{"peerUid", 5}}).status, 400);
}

TEST_F(ServiceTest, MessageSentTwiceIsStoredOnce) {
    const std::string token = secretaryToken();
    const std::string path = "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages";
    const Json body = {{"text", " Hello "}, {"clientMessageId", "portal-1-1700000000000-abc123"}};
    const int64_t before = countRows("messages");
    const Answer first = call("POST", path, token, body);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.json["data"]["authorId"], "demo-doctor-1");
    EXPECT_EQ(first.json["data"]["text"], "Hello");
    EXPECT_EQ(call("POST", path, token, body).status, 200);
    EXPECT_EQ(countRows("messages"), before + 1);
    EXPECT_EQ(call("POST", path, token, Json{{"text", "Other"}, {"clientMessageId", body["clientMessageId"]}}).status, 409);

    const Answer list = call("GET", path + "?limit=200", token);
    const Json& messages = list.json["data"];
    EXPECT_EQ(messages.back()["text"], "Hello");
    EXPECT_EQ(call("GET", "/api/chats", token).json["data"][0]["lastMessage"], "Hello");
}

TEST_F(ServiceTest, MessagesAreTheNewestOnesOldestFirst) {
    const std::string token = doctorToken();
    const std::string path = "/api/chats/" + std::to_string(demo.supportChatId) + "/messages";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(call("POST", path, token, Json{{"text", "m" + std::to_string(i)}}).status, 201);
    const Json last3 = call("GET", path + "?limit=3", token).json["data"];
    ASSERT_EQ(last3.size(), 3u);
    EXPECT_EQ(last3[0]["text"], "m2");
    EXPECT_EQ(last3[2]["text"], "m4");
}

TEST_F(ServiceTest, ChatRefusals) {
    // Another doctor's support chat.
    ASSERT_EQ(call("POST", "/api/auth/register/doctor", "",
                   Json{{"name", "Other"}, {"email", "other@kelvora.local"}, {"phone", "0999888777"}, {"password", "secret1"},
                        {"specialtyId", 1}, {"experience", 1}, {"consultationFee", 1}}).status,
              201);
    const Answer support = call("POST", "/api/chats/support", login("other@kelvora.local", "secret1"), Json::object());
    ASSERT_EQ(support.status / 100, 2) << support.body;
    const std::string foreignChat = support.json["data"]["id"];
    const std::string token = doctorToken();
    const struct {
        std::string method;
        std::string path;
        std::optional<Json> body;
        int status;
    } cases[] = {
        {"GET", "/api/chats/" + foreignChat + "/messages", std::nullopt, 403},
        {"POST", "/api/chats/" + foreignChat + "/messages", Json{{"text", "x"}}, 403},
        {"GET", "/api/chats/99999/messages", std::nullopt, 404},
        {"GET", "/api/chats/x'1/messages", std::nullopt, 404},
        {"POST", "/api/chats/1/messages", Json{{"text", "   "}}, 400},
        {"POST", "/api/chats/1/messages", Json{{"text", std::string(9000, 'a')}}, 400},
    };
    for (const auto& c : cases) {
        const Answer a = call(c.method, c.path, token, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
        EXPECT_FALSE(a.error().empty());
    }
}

TEST_F(ServiceTest, AdminPostsAsThePatientOrSupport) {
    const CommandResult patient = admin({"post-message", "--chat", std::to_string(demo.chatIds[1]), "--text", "من المريض"});
    ASSERT_EQ(patient.exitCode, 0) << patient.output;
    EXPECT_NE(patient.output.find("posted by " + demo.patientUids[1]), std::string::npos) << patient.output;
    const CommandResult support = admin({"post-message", "--chat", std::to_string(demo.supportChatId), "--text", "From support"});
    ASSERT_EQ(support.exitCode, 0) << support.output;
    EXPECT_NE(support.output.find("posted by kelvora-support"), std::string::npos) << support.output;
    const Answer list = call("GET", "/api/chats/" + std::to_string(demo.chatIds[1]) + "/messages?limit=200", doctorToken());
    EXPECT_EQ(list.json["data"].back()["text"], "من المريض");
}

}  // namespace
}  // namespace kelvora::testing
