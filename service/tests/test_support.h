#pragma once
// A real service on a loopback port over a fresh temporary database (a SQLite file, or a database
// of its own on the run's PostgreSQL server), driven over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commands/demo_seed.h"
#include "domain/types.h"
#include "http/server.h"
#include "store/store.h"
#include "test_database.h"

namespace kelvora::testing {

inline const std::string kPassword = "test-password-1";

struct Answer {
    int status = 0;
    Json json;
    std::string body;
    httplib::Headers headers;
    std::string error() const { return json.is_object() ? json.value("error", std::string()) : std::string(); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One TCP connection to the service, for what an HTTP client library will not send: bodies
// in pieces, requests that never end, connections left idle.
struct RawAnswer {
    int status = 0;
    std::string head;
    std::string body;
    Json json;
    std::string error() const { return json.is_object() ? json.value("error", std::string()) : std::string(); }
};

class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);  // false once the service has closed or reset the connection
    // The next answer (head and its Content-Length body), or nothing when none came within the time.
    std::optional<RawAnswer> answer(int timeoutMs = 5000);
    bool answered() const;              // an answer has started to arrive (does not wait)
    bool closedByService(int timeoutMs);  // waits for the service to close the connection

private:
    int fd_ = -1;
    std::string pending_;
};

// A walk-in at the first demo clinic two days from the clinic's day, as the portal sends it.
Json walkIn(const std::string& requestId, const std::string& time = "15:00");

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service with `config` as adjusted by the test; called by the first request.
    void start();
    Answer call(const std::string& method, const std::string& path, const std::string& token = "",
                const std::optional<Json>& body = std::nullopt, const httplib::Headers& extra = {});
    Answer callRaw(const std::string& method, const std::string& path, const std::string& body,
                   const httplib::Headers& headers);
    std::string login(const std::string& identifier, const std::string& password = kPassword);
    std::string tokenFor(const std::string& uid);  // a session made directly in the store
    int64_t countRows(const std::string& table);
    // The store every test runs on, opened the way the service opens its own.
    std::unique_ptr<Store> openTestStore();
    int port() const { return port_; }
    RawConnection raw() {
        start();
        return RawConnection(port_);
    }
    // A request line and headers for this service; `extra` lines end in CR LF.
    std::string head(const std::string& requestLine, const std::string& extra = "") {
        start();
        return requestLine + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" + extra + "\r\n";
    }

    std::string doctorToken() { return login("doctor@kelvora.local"); }
    std::string secretaryToken() { return login("secretary@kelvora.local"); }

    ServiceConfig config;
    std::filesystem::path dir;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<Store> store;
    DemoSummary demo;

private:
    std::unique_ptr<Service> service_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kelvora::testing
