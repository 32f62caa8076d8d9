// Clients that probe the service as an attacker would: floods of idle sockets from several
// addresses, half-closed connections, stray framing bytes.
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace kelvora::testing {
namespace {

std::string headerIn(const std::string& head, const std::string& name) {
    std::string lowerHead = head, lowerName = "\r\n" + name + ":";
    for (char& c : lowerHead) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lowerName) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lowerHead.find(lowerName);
    if (at == std::string::npos) return {};
    const size_t start = head.find_first_not_of(' ', at + lowerName.size());
    return head.substr(start, head.find("\r\n", start) - start);
}

TEST_F(ServiceTest, TwoAddressesFillingTheCapDoNotLockOthersOut) {
    KELVORA_IN_PROCESS_ONLY("the connection cap has no command-line flag");
    config.connections.total = 9;
    start();
    std::vector<RawConnection> flood;
    for (int i = 0; i < 6; ++i) flood.emplace_back(port(), "127.0.0.2");
    for (int i = 0; i < 3; ++i) flood.emplace_back(port(), "127.0.0.3");
    // Every flood connection is in (each has been seen, as a request on it would be answered).
    for (auto& c : flood) ASSERT_TRUE(c.connected());
    for (int i = 0; i < 5; ++i) {
        RawConnection desk = raw();
        ASSERT_TRUE(desk.send(head("GET /api/auth/google/config")));
        const auto a = desk.answer();
        ASSERT_TRUE(a.has_value()) << "request " << i << " from a third address got no answer";
        EXPECT_EQ(a->status, 200);
    }
    // Room was made at the address holding the most.
    EXPECT_TRUE(flood.front().closedByService(2000));
}

TEST_F(ServiceTest, UnreadLargeAnswersFillingTheCapDoNotLockOthersOut) {
    KELVORA_IN_PROCESS_ONLY("the connection cap and the send deadline have no command-line flag");
    // A portal file larger than what the socket buffers of a client that never reads hold.
    const auto ui = dir / "ui";
    std::filesystem::create_directories(ui);
    std::ofstream(ui / "index.html") << "<!doctype html>";
    std::ofstream(ui / "large.png", std::ios::binary) << std::string(8'500'000, 'k');
    config.uiDir = ui.string();
    config.connections.total = 20;
    config.connections.writeSeconds = 1;
    start();
    std::vector<RawConnection> flood;
    for (int i = 0; i < 20; ++i) {
        flood.emplace_back(port(), "127.0.0.2");
        ASSERT_TRUE(flood.back().send(head("GET /large.png")));
    }
    // Every one of them is being answered, and none reads.
    for (auto& c : flood) ASSERT_TRUE(c.answerStarts(5000));
    // A third client gets in once those answers are past their send deadline, and its requests
    // are answered from then on.
    std::optional<RawConnection> desk;
    const std::string request = head("GET /api/auth/google/config");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!desk && std::chrono::steady_clock::now() < giveUp) {
        RawConnection attempt = raw();
        if (!attempt.send(request)) continue;
        const auto a = attempt.answer();
        if (!a) continue;
        EXPECT_EQ(a->status, 200);
        desk.emplace(std::move(attempt));
    }
    ASSERT_TRUE(desk.has_value()) << "the unread answers kept the third client out";
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(desk->send(request));
        const auto a = desk->answer();
        ASSERT_TRUE(a.has_value()) << "request " << i << " from the third client got no answer";
        EXPECT_EQ(a->status, 200);
    }
}

TEST_F(ServiceTest, HalfClosedClientsGetTheWholeAnswer) {
    // Not on the Windows build of the HTTP library (0.9.75): a request handed to a worker suspends
    // its connection, and once resumed the library waits on it as it did before, for reading; the
    // client's end of input then counts as a broken connection (WSAPoll reports it as POLLHUP, and
    // with select() it is read as nothing), which is closed before the answer goes out. Portal
    // files, answered without a worker, do reach such clients there.
    KELVORA_IN_PROCESS_ONLY("the Windows build of the HTTP library ends a half-closed connection before it answers");
    const std::string token = doctorToken();
    for (int run = 0; run < 30; ++run) {
        RawConnection c = raw();
        ASSERT_TRUE(c.send(head("GET /api/portal/workspace", "Authorization: Bearer " + token + "\r\n")));
        c.stopSending();
        const std::string all = c.receiveAll();
        const size_t headEnd = all.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << "run " << run << ": no answer";
        const std::string length = headerIn(all.substr(0, headEnd), "Content-Length");
        ASSERT_FALSE(length.empty());
        EXPECT_EQ(all.size() - headEnd - 4, std::stoul(length)) << "run " << run << ": a cut answer";
    }
}

TEST_F(ServiceTest, StrayLineEndsBetweenRequestsAndConnectionTokensInAnyCase) {
    RawConnection c = raw();
    const std::string body = "{}";
    ASSERT_TRUE(c.send(head("POST /api/auth/portal-login-ticket",
                            "Content-Type: application/json\r\nContent-Length: 2\r\n") +
                       body + "\r\n" + head("GET /api/auth/google/config", "Connection: CLOSE\r\n")));
    const auto first = c.answer();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 400);
    const auto second = c.answer();
    ASSERT_TRUE(second.has_value()) << "the request after the stray line end was not answered";
    EXPECT_EQ(second->status, 200);
    EXPECT_TRUE(c.closedByService(2000)) << "Connection: CLOSE was not heard";
}

}  // namespace
}  // namespace kelvora::testing
