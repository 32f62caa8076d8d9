#pragma once
// A real service on a loopback port over a fresh temporary database (a SQLite file, or a database
// of its own on the run's PostgreSQL server), driven over HTTP. The service runs in the test's own
// process, or, when the run names a service command (KELVORA_TEST_SERVICE_COMMAND, e.g. the Windows
// executable under wine), as that command with a data folder of its own: then every read or change
// of the store that a test makes goes through the command's admin commands, never the file itself.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/demo_seed.h"
#include "domain/types.h"
#include "http/server.h"
#include "domain/store.h"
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
    // `from`: the loopback address the connection comes from.
    explicit RawConnection(int port, const char* from = "127.0.0.1");
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);  // false once the service has closed or reset the connection
    // The next answer (head and its Content-Length body), or nothing when none came within the time.
    std::optional<RawAnswer> answer(int timeoutMs = 5000);
    bool answered() const;              // an answer has started to arrive (does not wait)
    bool answerStarts(int timeoutMs) const;  // waits for an answer to start arriving (reads nothing)
    bool closedByService(int timeoutMs);  // waits for the service to close the connection
    void stopSending();                   // shuts the sending side; reading goes on
    // Everything the service sends until it closes the connection (or the time runs out).
    std::string receiveAll(int timeoutMs = 10000);

private:
    int fd_ = -1;
    std::string pending_;
};

// A walk-in at the first demo clinic two days from the clinic's day, as the portal sends it.
Json walkIn(const std::string& requestId, const std::string& time = "15:00");

// What a service command printed (standard output and error together) and how it ended.
struct CommandResult {
    int exitCode = -1;  // -1: it did not end in time and was killed
    std::string output;
};

// A kelvora-service process of its own, its output in a file.
class ServiceProcess {
public:
    // underWine: the program is a Windows executable that wine starts (see startAgainIfWineDroppedIt).
    ServiceProcess(const std::vector<std::string>& argv, const std::filesystem::path& output, bool underWine = false);
    ~ServiceProcess();  // interrupts it, and kills it if it does not end
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int waitListening(int timeoutMs = 60000);        // the port it announced, or -1
    std::optional<int> waitExit(int timeoutMs);      // its exit code once it has ended
    bool interrupt(int timeoutMs = 20000);           // Ctrl-C; true when it then ended with 0
    void kill();                                     // SIGKILL, then reaped
    std::string output() const;
    // True when wine ended the program before it ran and it has been started again.
    bool startAgainIfWineDroppedIt();

private:
    void spawn();

    std::vector<std::string> argv_;
    std::filesystem::path output_;
    bool underWine_ = false;
    int startedAgain_ = 0;
    pid_t pid_ = -1;
    std::optional<int> exit_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
};

// The service's executable as this run names it: KELVORA_TEST_SERVICE_COMMAND (words separated by
// spaces, the executable last), or else this build's own kelvora-service.
struct ServiceCommand {
    static const ServiceCommand& get();
    std::vector<std::string> words;
    bool external = false;   // the suite's service runs as this command, not in the test process
    bool windows = false;    // it takes Windows paths (Z:\...)
    std::string missing;     // why the command cannot run (its executable is not built), or empty

    std::string path(const std::filesystem::path& p) const;  // a path as the command takes it
    std::unique_ptr<ServiceProcess> start(const std::vector<std::string>& args, const std::filesystem::path& output) const;
    CommandResult run(const std::vector<std::string>& args, const std::filesystem::path& output, int timeoutMs = 120000) const;
};

// For a test that looks inside the service's process: skipped when the service is a command of its own.
#define KELVORA_IN_PROCESS_ONLY(reason)                                                   \
    do {                                                                                  \
        if (::kelvora::testing::ServiceCommand::get().external) GTEST_SKIP() << (reason); \
    } while (0)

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
    // A session for a demo account: made directly in the store, or (service command) by signing
    // in with the password, which only staff accounts can.
    std::string tokenFor(const std::string& uid);
    int64_t countRows(const std::string& table);
    int schemaVersion();
    // An admin command of the service (`post-message`, `disable-account`, `check-database`, ...)
    // on this test's database: the run's service command, or this build's kelvora-service.
    CommandResult admin(std::vector<std::string> args);
    // A service process of its own on this test's database, with `config`; `port` overrides its port;
    // `extra` arguments follow the others.
    std::unique_ptr<ServiceProcess> launch(std::optional<int> port = std::nullopt, const std::vector<std::string>& extra = {});
    bool external() const { return ServiceCommand::get().external; }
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
    std::vector<std::string> serveArguments(int port);
    std::string databaseArgument() const;

    std::unique_ptr<Service> service_;
    std::unique_ptr<ServiceProcess> process_;  // the suite's service when it is a command
    std::thread thread_;
    int port_ = 0;
    int launched_ = 0;
};

}  // namespace kelvora::testing
