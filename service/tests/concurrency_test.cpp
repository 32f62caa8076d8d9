// Two services on one database at once (two desks' services sharing the clinic group's
// PostgreSQL database, or two processes on one SQLite file): a request sent to both at the same
// moment is stored once, and of two bookings for one slot one is refused.
#include "test_support.h"

#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <thread>

#include "domain/clock.h"

namespace kelvora::testing {
namespace {

constexpr int kRounds = 12;

class TwoServicesTest : public ServiceTest {
protected:
    void TearDown() override {
        secondProcess_.reset();
        if (second_) {
            second_->stop();
            if (thread_.joinable()) thread_.join();
        }
        second_.reset();
        secondStore_.reset();
        ServiceTest::TearDown();
    }

    // The second service: its own store, opened on the first one's database.
    int secondPort() {
        if (second_) return second_->port();
        if (secondProcess_) return secondPort_;
        if (external()) {
            secondProcess_ = launch();
            secondPort_ = secondProcess_->waitListening();
            EXPECT_GT(secondPort_, 0) << secondProcess_->output();
            return secondPort_;
        }
        secondStore_ = openTestStore();
        second_ = std::make_unique<Service>(config, *secondStore_);
        EXPECT_GT(second_->bind(), 0);
        thread_ = std::thread([this] { second_->run(); });
        for (int i = 0; i < 500 && !second_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(second_->running());
        return second_->port();
    }

    // Sends `first` to the first service and `second` to the second at the same moment (POST, or PATCH).
    std::pair<Answer, Answer> atOnce(const std::string& path, const std::string& token, const Json& first,
                                     const Json& second, const std::string& method = "POST") {
        call("GET", "/api/auth/google/config");  // both services listening before the race starts
        const int ports[2] = {port(), secondPort()};
        const Json* bodies[2] = {&first, &second};
        Answer answers[2];
        std::barrier start(2);
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] {
                httplib::Client client("127.0.0.1", ports[i]);
                client.set_read_timeout(20, 0);
                const httplib::Headers headers{{"Authorization", "Bearer " + token}};
                start.arrive_and_wait();
                const std::string body = bodies[i]->dump();
                auto r = method == "PATCH" ? client.Patch(path.c_str(), headers, body, "application/json")
                                           : client.Post(path.c_str(), headers, body, "application/json");
                if (r) {
                    answers[i].status = r->status;
                    answers[i].body = r->body;
                    answers[i].json = Json::parse(r->body, nullptr, false);
                }
            });
        for (auto& t : threads) t.join();
        return {answers[0], answers[1]};
    }

    std::unique_ptr<Store> secondStore_;
    std::unique_ptr<Service> second_;
    std::unique_ptr<ServiceProcess> secondProcess_;  // the second service when the service is a command
    int secondPort_ = 0;
    std::thread thread_;
};

Json walkIn(const std::string& requestId, const std::string& date, const std::string& time, const std::string& phone) {
    return {{"patientName", "Walk In"}, {"patientPhone", phone},  {"patientEmail", ""},
            {"clinicId", "1"},          {"appointmentDate", date}, {"appointmentTime", time},
            {"patientNotes", ""},       {"doctorId", 1},           {"walkIn", true},
            {"status", "confirmed"},    {"clientRequestId", requestId}};
}

// A free slot per round: two days ahead, a minute apart from 20:00 on.
std::string roundTime(int round) { return "20:" + std::string(round < 10 ? "0" : "") + std::to_string(round); }

TEST_F(TwoServicesTest, SameWalkInThroughBothServicesIsBookedOnce) {
    const std::string token = secretaryToken();
    const std::string date = clock::addDays(clock::todayInClinic(), 2);
    const int64_t before = countRows("appointments");
    for (int round = 0; round < kRounds; ++round) {
        // A patient phone of its own per round, so that the active-booking limit never decides.
        const Json body = walkIn("race-walkin-" + std::to_string(round), date, roundTime(round),
                                 "0933 000 1" + std::to_string(10 + round));
        const auto [a, b] = atOnce("/api/appointments/walk-in", token, body, body);
        ASSERT_TRUE(a.status == 201 || a.status == 200) << a.status << " " << a.body;
        ASSERT_TRUE(b.status == 201 || b.status == 200) << b.status << " " << b.body;
        EXPECT_EQ(a.status + b.status, 401) << "one booked (201), the other answered as a replay (200)";
        EXPECT_EQ(a.json["data"]["id"], b.json["data"]["id"]);
    }
    EXPECT_EQ(countRows("appointments"), before + kRounds);
}

TEST_F(TwoServicesTest, TwoWalkInsForOneSlotBookOneAndRefuseTheOther) {
    const std::string token = secretaryToken();
    const std::string date = clock::addDays(clock::todayInClinic(), 3);
    const int64_t before = countRows("appointments");
    for (int round = 0; round < kRounds; ++round) {
        const std::string n = std::to_string(round);
        const auto [a, b] = atOnce("/api/appointments/walk-in", token,
                                   walkIn("slot-a-" + n, date, roundTime(round), "0933 100 2" + std::to_string(10 + round)),
                                   walkIn("slot-b-" + n, date, roundTime(round), "0933 100 3" + std::to_string(10 + round)));
        std::array<int, 2> statuses{a.status, b.status};
        std::sort(statuses.begin(), statuses.end());
        EXPECT_EQ(statuses, (std::array<int, 2>{201, 409})) << a.body << " | " << b.body;
        const Answer& refused = a.status == 409 ? a : b;
        EXPECT_EQ(refused.json.value("error", ""), "This appointment slot is already booked");
    }
    EXPECT_EQ(countRows("appointments"), before + kRounds);
}

TEST_F(TwoServicesTest, SameMessageThroughBothServicesIsStoredOnce) {
    const std::string token = secretaryToken();
    const std::string path = "/api/chats/" + std::to_string(demo.chatIds[0]) + "/messages";
    const int64_t before = countRows("messages");
    for (int round = 0; round < kRounds; ++round) {
        const Json body = {{"text", "Race " + std::to_string(round)},
                           {"clientMessageId", "portal-race-" + std::to_string(round)}};
        const auto [a, b] = atOnce(path, token, body, body);
        EXPECT_EQ(a.status + b.status, 401) << a.body << " | " << b.body;
        EXPECT_EQ(a.json["data"]["id"], b.json["data"]["id"]);
    }
    EXPECT_EQ(countRows("messages"), before + kRounds);
}

// A desk's change and its next change of the same booking, one delivered late through the other
// service: whichever arrives first, the newer one stands.
TEST_F(TwoServicesTest, ADesksTwoChangesThroughBothServicesLeaveTheNewer) {
    const std::string token = secretaryToken();
    for (int round = 0; round < kRounds; ++round) {
        const std::string n = std::to_string(round);
        const Json older = {{"status", "cancelled"}, {"statusNote", "older " + n},
                            {"clientChangeId", "status-2-" + std::to_string(1000 + 2 * round) + "-aaaaaaaa"}};
        const Json newer = {{"status", "completed"}, {"statusNote", "newer " + n},
                            {"clientChangeId", "status-2-" + std::to_string(1001 + 2 * round) + "-bbbbbbbb"}};
        const auto [a, b] = round % 2 ? atOnce("/api/appointments/2/status", token, older, newer, "PATCH")
                                      : atOnce("/api/appointments/2/status", token, newer, older, "PATCH");
        EXPECT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(b.status, 200) << b.body;
        const Json appointments = call("GET", "/api/portal/workspace", token).json["data"]["appointments"];
        const auto stored = std::find_if(appointments.begin(), appointments.end(), [](const Json& x) { return x["id"] == 2; });
        ASSERT_NE(stored, appointments.end());
        EXPECT_EQ((*stored)["statusNote"], "newer " + n);
    }
}

}  // namespace
}  // namespace kelvora::testing
