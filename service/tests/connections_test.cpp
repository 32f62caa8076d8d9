// Connections as clients really hold them: bodies in every transfer encoding and of every
// declared size, idle and slowly sending connections, kept-alive ones.
#include "test_support.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kelvora::testing {
namespace {

std::string chunk(const std::string& data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// Sends a chunked body of up to `total` bytes in 64 KiB chunks; gives the bytes sent when the
// service answered, or nothing when it read everything without answering early.
std::optional<size_t> sendHugeChunkedBody(RawConnection& c, size_t total) {
    const std::string piece = chunk(std::string(64 * 1024, 'x'));
    size_t sent = 0;
    while (sent < total) {
        if (c.answered()) return sent;
        if (!c.send(piece)) return sent;  // the service has closed the connection after answering
        sent += 64 * 1024;
    }
    return std::nullopt;
}

TEST_F(ServiceTest, ChunkedBodiesPastTheLimitAreRefusedEarly) {
    const std::string token = doctorToken();
    const struct {
        std::string path;
        std::string headers;
        size_t size;
    } cases[] = {
        {"/api/appointments/walk-in", "Authorization: Bearer " + token + "\r\n", 64u << 20},
        {"/api/auth/portal-login-ticket/exchange", "", 32u << 20},  // no token needed to send it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RawConnection conn = raw();
        ASSERT_TRUE(conn.send(head("POST " + c.path,
                                   c.headers + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")));
        const auto sentWhenAnswered = sendHugeChunkedBody(conn, c.size);
        ASSERT_TRUE(sentWhenAnswered.has_value()) << "the whole body was read";
        // Whatever the loopback buffers took before the answer came, far from the whole body.
        EXPECT_LT(*sentWhenAnswered, size_t(8u << 20));
        const auto a = conn.answer();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->status, 413);
        EXPECT_EQ(a->error(), "Request body too large");
    }
    EXPECT_EQ(call("GET", "/api/auth/google/config").status, 200);
}

TEST_F(ServiceTest, DeclaredLengthPastTheLimitIsAnsweredAtOnce) {
    RawConnection conn = raw();
    ASSERT_TRUE(conn.send(head("POST /api/appointments/walk-in",
                               "Content-Type: application/json\r\nContent-Length: 100000000\r\n")));
    // Not a byte of the body is sent: the answer cannot wait for it.
    const auto a = conn.answer(5000);
    ASSERT_TRUE(a.has_value()) << "no answer before the body";
    EXPECT_EQ(a->status, 413);
    EXPECT_EQ(a->error(), "Request body too large");
}

TEST_F(ServiceTest, ChunkedBodiesWithinTheLimitAreRead) {
    const std::string token = doctorToken();
    const std::string body = Json{{"text", "chunked hello"}, {"clientMessageId", "chunked-1"}}.dump();
    RawConnection conn = raw();
    ASSERT_TRUE(conn.send(head("POST /api/chats/" + std::to_string(demo.chatIds[0]) + "/messages",
                               "Authorization: Bearer " + token +
                                   "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n")));
    ASSERT_TRUE(conn.send(chunk(body.substr(0, 10))));
    ASSERT_TRUE(conn.send("a;name=value\r\n" + body.substr(10, 10) + "\r\n"));
    ASSERT_TRUE(conn.send(chunk(body.substr(20)) + "0\r\nTrailer-Field: x\r\n\r\n"));
    const auto a = conn.answer();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 201) << a->body;
    EXPECT_EQ(a->json["data"]["text"], "chunked hello");
}

TEST_F(ServiceTest, FramingThatCouldBeReadTwoWaysIsRefused) {
    const struct {
        std::string headers;
        std::string body;
        int status;
    } cases[] = {
        {"Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 400},
        {"Content-Length: 2\r\nContent-Length: 3\r\n", "{}", 400},
        {"Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", 400},
        {"Content-Length: 2\r\nContent-Encoding: gzip\r\n", "{}", 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        RawConnection conn = raw();
        ASSERT_TRUE(conn.send(head("POST /api/auth/portal-login-ticket", "Content-Type: application/json\r\n" + c.headers) +
                              c.body));
        const auto a = conn.answer();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->status, c.status);
    }
}

TEST_F(ServiceTest, PostWithoutContentLengthHasAnEmptyBody) {
    RawConnection conn = raw();
    ASSERT_TRUE(conn.send(head("POST /api/appointments/walk-in", "Content-Type: application/json\r\n")));
    const auto a = conn.answer(5000);
    ASSERT_TRUE(a.has_value()) << "the service waited for a body that was never announced";
    EXPECT_EQ(a->status, 401);
    EXPECT_EQ(a->error(), "Authentication required");
}

TEST_F(ServiceTest, IdleAndSlowConnectionsDoNotStallOtherClients) {
    start();
    std::vector<RawConnection> idle;
    for (int i = 0; i < 500; ++i) idle.push_back(raw());
    std::vector<RawConnection> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(raw());
        slow.back().send("GET /api/auth/google/config HTTP/1.1\r\nHo");
    }
    // The slow ones keep sending a byte now and then while the others ask.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow) c.send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (int i = 0; i < 20; ++i) {
        httplib::Client client("127.0.0.1", port());
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        const auto r = client.Get("/api/auth/google/config");
        ASSERT_TRUE(r) << "request " << i << " got no answer";
        EXPECT_EQ(r->status, 200);
    }
    done = true;
    trickle.join();
}

TEST_F(ServiceTest, IdleAndEndlessRequestsAreClosedAtTheirDeadlines) {
    KELVORA_IN_PROCESS_ONLY("the one-second connection deadlines have no command-line flag");
    config.connections.idleSeconds = 1;
    config.connections.headSeconds = 1;
    RawConnection idle = raw();
    RawConnection endless = raw();
    ASSERT_TRUE(endless.send("GET /api/auth/google/config HTTP/1.1\r\n"));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int i = 0; i < 40 && !done; ++i) {
            if (!endless.send("X-Slow: 1\r\n")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(idle.closedByService(4000));
    EXPECT_TRUE(endless.closedByService(4000));
    done = true;
    trickle.join();
}

TEST_F(ServiceTest, OneAddressHoldsOnlySoManyConnectionsAndNewClientsAreStillHeard) {
    config.connections.perAddress = 8;
    start();
    std::vector<RawConnection> held;
    for (int i = 0; i < 8; ++i) held.push_back(raw());
    // Another client on the same address: its request is answered, and the longest idle
    // connection made room for it.
    EXPECT_EQ(call("GET", "/api/auth/google/config").status, 200);
    EXPECT_TRUE(held.front().closedByService(2000));
    // The newest held connection is still open: it is answered.
    ASSERT_TRUE(held.back().send(head("GET /api/auth/google/config")));
    const auto answered = held.back().answer();
    ASSERT_TRUE(answered.has_value()) << "a connection was closed that did not have to make room";
    EXPECT_EQ(answered->status, 200);
}

TEST_F(ServiceTest, AnsweredClientsKeepTheirConnectionWhenIdleOnesCrowdTheAddress) {
    config.connections.perAddress = 8;
    RawConnection desk = raw();
    const std::string request = head("GET /api/specialties");
    ASSERT_TRUE(desk.send(request));
    ASSERT_TRUE(desk.answer().has_value());
    std::vector<RawConnection> crowd;
    for (int i = 0; i < 20; ++i) crowd.push_back(raw());
    // The front has taken them all in once 13 of the crowd made room (the longest waiting, never
    // the answered desk): 1 + 20 connections on an address that holds 8. Connections the library's
    // threads accept at the same moment may come in either order, so which 13 is not asked.
    std::vector<bool> closed(crowd.size(), false);
    size_t closedCount = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (closedCount < 13 && std::chrono::steady_clock::now() < deadline) {
        for (size_t i = 0; i < crowd.size(); ++i) {
            if (!closed[i] && crowd[i].closedByService(20)) {
                closed[i] = true;
                ++closedCount;
            }
        }
    }
    ASSERT_EQ(closedCount, 13u);
    ASSERT_TRUE(desk.send(request));
    const auto again = desk.answer();
    ASSERT_TRUE(again.has_value()) << "the answered client's connection was dropped for idle ones";
    EXPECT_EQ(again->status, 200);
}

TEST_F(ServiceTest, KeptAliveConnectionServesManyRequests) {
    httplib::Client client("127.0.0.1", (start(), port()));
    client.set_keep_alive(true);
    for (int i = 0; i < 30; ++i) {
        const auto r = client.Get("/api/auth/google/config");
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 200);
    }
}

}  // namespace
}  // namespace kelvora::testing
