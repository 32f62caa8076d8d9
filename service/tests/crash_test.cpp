// The service killed outright (kill -9, a power cut's worth of warning) in the middle of a
// stream of walk-ins: every booking it acknowledged is there after a restart, replays of them
// are answered as replays, and the database file passes its integrity check.
// The service runs as a process of its own: the run's service command (the Windows executable
// under wine), or this build's kelvora-service.
#include "test_support.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>

#include "domain/clock.h"

namespace kelvora::testing {
namespace {

class CrashTest : public ServiceTest {
protected:
    struct Booking {
        std::string requestId;
        Json body;
        int64_t id = 0;
    };

    // Walk-ins from `clients` desks at once, each a slot and a visitor of its own, until `stop`.
    void bookUntil(int port, const std::string& token, int clients, const std::atomic<bool>& stop) {
        std::vector<std::thread> desks;
        for (int desk = 0; desk < clients; ++desk)
            desks.emplace_back([&, desk] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_connection_timeout(2, 0);
                client.set_read_timeout(5, 0);
                const httplib::Headers headers{{"Authorization", "Bearer " + token}};
                for (int n = 0; !stop; ++n) {
                    const int k = desk * 10000 + n;
                    Booking b;
                    b.requestId = "crash-" + std::to_string(k);
                    // A slot of its own (a minute each from 08:00 on, over the coming days) and a phone of its own.
                    const int slot = n * clients + desk;
                    const int minute = slot % 720;
                    char time[8];
                    std::snprintf(time, sizeof time, "%02d:%02d", 8 + minute / 60, minute % 60);
                    b.body = {{"patientName", "زائر " + std::to_string(k)}, {"patientPhone", "0933" + std::to_string(100000 + k)},
                              {"patientEmail", ""}, {"clinicId", std::to_string(demo.clinicIds[size_t(desk % 2)])},
                              {"appointmentDate", clock::addDays(clock::todayInClinic(), 20 + slot / 720)},
                              {"appointmentTime", std::string(time)}, {"patientNotes", ""}, {"doctorId", demo.doctorId},
                              {"walkIn", true}, {"status", "confirmed"}, {"clientRequestId", b.requestId}};
                    const auto r = client.Post("/api/appointments/walk-in", headers, b.body.dump(), "application/json");
                    std::lock_guard lock(mutex_);
                    ++sent_;
                    if (!r) continue;  // cut short by the kill: neither acknowledged nor refused
                    if (r->status == 201 || r->status == 200) {
                        b.id = Json::parse(r->body)["data"]["id"].get<int64_t>();
                        acknowledged_.push_back(b);
                    } else {
                        ADD_FAILURE() << "walk-in " << k << " answered " << r->status << " " << r->body;
                    }
                }
            });
        for (auto& d : desks) d.join();
    }

    std::mutex mutex_;
    std::vector<Booking> acknowledged_;
    int sent_ = 0;
};

TEST_F(CrashTest, AcknowledgedWalkInsSurviveAKillInTheMiddleOfALoad) {
    const int64_t before = countRows("appointments");
    auto service = launch();
    const int port = service->waitListening();
    ASSERT_GT(port, 0) << service->output();
    const std::string token = [&] {
        // Signed in against the process launched here rather than the fixture's own service.
        httplib::Client client("127.0.0.1", port);
        const auto ticket = client.Post("/api/auth/portal-login-ticket",
                                        Json{{"identifier", "secretary@kelvora.local"}, {"password", kPassword}}.dump(),
                                        "application/json");
        if (!ticket || ticket->status != 200) return std::string();
        const auto exchanged = client.Post("/api/auth/portal-login-ticket/exchange",
                                           Json{{"ticket", Json::parse(ticket->body)["ticket"]}}.dump(), "application/json");
        return exchanged && exchanged->status == 200 ? Json::parse(exchanged->body)["token"].get<std::string>() : std::string();
    }();
    ASSERT_FALSE(token.empty());

    std::atomic<bool> stop{false};
    std::thread load([&] { bookUntil(port, token, 3, stop); });
    // Killed once a good number of bookings is through, while the desks keep sending.
    for (int i = 0; i < 6000; ++i) {
        {
            std::lock_guard lock(mutex_);
            if (acknowledged_.size() >= 60) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    service->kill();
    stop = true;
    load.join();
    ASSERT_GE(acknowledged_.size(), 60u) << service->output();

    const CommandResult check = admin({"check-database"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("integrity: ok"), std::string::npos) << check.output;
    const int64_t stored = countRows("appointments") - before;
    EXPECT_GE(stored, int64_t(acknowledged_.size())) << "an acknowledged booking was lost";
    EXPECT_LE(stored, int64_t(sent_)) << "more bookings than requests";

    // Restarted on the same file: each acknowledged booking is in the doctor's workspace, and
    // sending it again is answered as the replay it is.
    const Answer w = call("GET", "/api/portal/workspace", doctorToken());
    ASSERT_EQ(w.status, 200);
    std::set<int64_t> ids;
    for (const auto& a : w.json["data"]["appointments"]) ids.insert(a["id"].get<int64_t>());
    for (const auto& b : acknowledged_) EXPECT_TRUE(ids.count(b.id)) << "booking " << b.id << " (" << b.requestId << ") is gone";
    const std::string secretary = secretaryToken();
    for (size_t i = 0; i < acknowledged_.size(); i += 10) {
        const Answer again = call("POST", "/api/appointments/walk-in", secretary, acknowledged_[i].body);
        EXPECT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(again.json["data"]["id"], acknowledged_[i].id);
    }
}

// Killed outright while clients hold connections of every kind, the service is started again at once
// on the same port and database: the connections the killed process leaves behind (closing, or
// still held open by their clients) must not keep it from listening there.
TEST_F(CrashTest, AKilledServiceListensAgainAtOnceOnItsPortWhileItsConnectionsLinger) {
    // A portal file larger than the connection's buffers, and of a type that is sent as it is.
    std::filesystem::create_directories(dir / "ui" / "assets");
    std::ofstream(dir / "ui" / "index.html") << "<!doctype html><title>portal</title>";
    std::ofstream(dir / "ui" / "assets" / "large.png", std::ios::binary) << std::string(24 << 20, 'x');
    config.uiDir = (dir / "ui").string();
    auto service = launch();
    const int port = service->waitListening();
    ASSERT_GT(port, 0) << service->output();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string small = "GET /api/specialties HTTP/1.1\r\n" + host + "\r\n";

    std::vector<RawConnection> keptAlive;
    for (int i = 0; i < 4; ++i) {
        RawConnection c(port);
        ASSERT_TRUE(c.send(small));
        const auto a = c.answer();
        ASSERT_TRUE(a && a->status == 200);
        keptAlive.push_back(std::move(c));
    }
    RawConnection halfSent(port);
    ASSERT_TRUE(halfSent.send("POST /api/auth/portal-login-ticket HTTP/1.1\r\n" + host +
                              "Content-Type: application/json\r\nContent-Length: 200\r\n\r\n{\"identifier\":"));
    RawConnection unread(port);
    ASSERT_TRUE(unread.send("GET /assets/large.png HTTP/1.1\r\n" + host + "\r\n"));
    ASSERT_TRUE(unread.answerStarts(30000));
    service->kill();

    auto again = launch(port);
    ASSERT_EQ(again->waitListening(), port) << again->output();
    RawConnection fresh(port);
    ASSERT_TRUE(fresh.send(small));
    const auto a = fresh.answer();
    ASSERT_TRUE(a.has_value()) << again->output();
    EXPECT_EQ(a->status, 200);
}

TEST_F(CrashTest, AStopRequestWhileThePortalFilesAreBeingCompressedEndsTheServiceCleanly) {
    // A script whose compression at Brotli's best takes seconds: the stop comes while it runs.
    std::filesystem::create_directories(dir / "ui" / "assets");
    std::ofstream(dir / "ui" / "index.html") << "<!doctype html><title>portal</title>";
    std::string script;
    uint32_t state = 12345;
    while (script.size() < (1u << 20)) {
        state = state * 1664525u + 1013904223u;
        script += "const v" + std::to_string(state % 100000) + " = " + std::to_string(state >> 8) + ";\n";
    }
    std::ofstream(dir / "ui" / "assets" / "index.js", std::ios::binary) << script;
    config.uiDir = (dir / "ui").string();
    auto service = launch();
    ASSERT_GT(service->waitListening(), 0) << service->output();
    EXPECT_TRUE(service->interrupt()) << service->output();
}

}  // namespace
}  // namespace kelvora::testing
