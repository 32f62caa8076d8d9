#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "store/open.h"

namespace kelvora::testing {

Json walkIn(const std::string& requestId, const std::string& time) {
    return {{"patientName", "Walk In"},       {"patientPhone", "0999 123 456"},
            {"patientEmail", ""},             {"clinicId", "1"},
            {"appointmentDate", clock::addDays(clock::todayInClinic(), 2)},
            {"appointmentTime", time},        {"patientNotes", ""},
            {"doctorId", 1},                  {"walkIn", true},
            {"status", "confirmed"},          {"clientRequestId", requestId}};
}

RawConnection::RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
    other.fd_ = -1;
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool RawConnection::answered() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

std::optional<RawAnswer> RawConnection::answer(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t headEnd = pending_.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            RawAnswer a;
            a.head = pending_.substr(0, headEnd);
            a.status = std::atoi(a.head.c_str() + 9);
            size_t length = 0;
            std::string lower = a.head;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t at = lower.find("\r\ncontent-length:");
            if (at != std::string::npos) length = std::strtoull(a.head.c_str() + at + 17, nullptr, 10);
            if (a.status / 100 == 1) {  // an interim answer: the real one follows
                pending_.erase(0, headEnd + 4);
                continue;
            }
            if (pending_.size() >= headEnd + 4 + length) {
                a.body = pending_.substr(headEnd + 4, length);
                pending_.erase(0, headEnd + 4 + length);
                a.json = Json::parse(a.body, nullptr, false);
                return a;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, size_t(n));
    }
}

bool RawConnection::closedByService(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

void ServiceTest::SetUp() {
    ASSERT_TRUE(crypto::init());
    ASSERT_TRUE(clock::useClinicTimeZone("Asia/Damascus"));
    dir = std::filesystem::temp_directory_path() / crypto::randomId("kelvora-service-test-");
    std::filesystem::create_directories(dir);
    database = TestDatabase::create(dir);
    store = openTestStore();
    demo = seedDemo(*store, kPassword, crypto::lowestCost());
    config.host = "127.0.0.1";
    config.port = 0;
    config.uiDir = "";
    config.passwordCost = crypto::lowestCost();
    config.logRequests = false;
}

void ServiceTest::TearDown() {
    if (service_) {
        service_->stop();
        if (thread_.joinable()) thread_.join();
    }
    service_.reset();
    store.reset();
    database.reset();
    std::filesystem::remove_all(dir);
}

void ServiceTest::start() {
    if (service_) return;
    service_ = std::make_unique<Service>(config, *store);
    port_ = service_->bind();
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { service_->run(); });
    // stop() is only heard once the loop runs; wait for it so that teardown never hangs.
    for (int i = 0; i < 500 && !service_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(service_->running());
}

Answer ServiceTest::callRaw(const std::string& method, const std::string& path, const std::string& body,
                            const httplib::Headers& headers) {
    start();
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    httplib::Result r(nullptr, httplib::Error::Unknown);
    const char* type = "application/json";
    if (method == "GET") r = client.Get(path.c_str(), headers);
    else if (method == "POST") r = client.Post(path.c_str(), headers, body, type);
    else if (method == "PATCH") r = client.Patch(path.c_str(), headers, body, type);
    else if (method == "DELETE") r = client.Delete(path.c_str(), headers, body, type);
    else if (method == "OPTIONS") r = client.Options(path.c_str(), headers);
    Answer a;
    if (!r) {
        ADD_FAILURE() << method << " " << path << ": no response";
        return a;
    }
    a.status = r->status;
    a.body = r->body;
    a.headers = r->headers;
    a.json = Json::parse(r->body, nullptr, false);
    return a;
}

Answer ServiceTest::call(const std::string& method, const std::string& path, const std::string& token,
                         const std::optional<Json>& body, const httplib::Headers& extra) {
    httplib::Headers headers = extra;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return callRaw(method, path, body ? body->dump() : std::string(), headers);
}

std::string ServiceTest::login(const std::string& identifier, const std::string& password) {
    const Answer ticket = call("POST", "/api/auth/portal-login-ticket", "", Json{{"identifier", identifier}, {"password", password}});
    EXPECT_EQ(ticket.status, 200) << ticket.body;
    if (ticket.status != 200) return {};
    const Answer token = call("POST", "/api/auth/portal-login-ticket/exchange", "", Json{{"ticket", ticket.json["ticket"]}});
    EXPECT_EQ(token.status, 200) << token.body;
    return token.status == 200 ? token.json["token"].get<std::string>() : std::string();
}

std::string ServiceTest::tokenFor(const std::string& uid) {
    const auto user = store->findUserByUid(uid);
    EXPECT_TRUE(user.has_value()) << uid;
    if (!user) return {};
    const std::string token = crypto::randomToken();
    store->saveSession(user->id, crypto::digest(token), clock::nowSeconds() + 3600);
    return token;
}

std::unique_ptr<Store> ServiceTest::openTestStore() { return openStore(database->location()); }

int64_t ServiceTest::countRows(const std::string& table) { return database->countRows(table); }

}  // namespace kelvora::testing
