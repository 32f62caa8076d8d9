#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

extern char** environ;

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

RawConnection::RawConnection(int port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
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

bool RawConnection::answered() const { return answerStarts(0); }

bool RawConnection::answerStarts(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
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

void RawConnection::stopSending() { ::shutdown(fd_, SHUT_WR); }

std::string RawConnection::receiveAll(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string all = std::move(pending_);
    pending_.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return all;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return all;
        all.append(buffer, size_t(n));
    }
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& argv, const std::filesystem::path& output,
                               bool underWine)
    : argv_(argv), output_(output), underWine_(underWine) {
    spawn();
}

void ServiceProcess::spawn() {
    std::vector<char*> args;
    for (const auto& a : argv_) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Output goes to a file, never a pipe: wine's helper processes inherit the standard handles
    // of the program that started them and would hold a pipe open.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    exit_.reset();
    started_ = std::chrono::steady_clock::now();
    if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    if (pid_ < 0) exit_ = 127;
}

// Now and then (about one start in a thousand here) wine ends a program before the program
// runs: within moments, with exit code 1 and not a word of output. The service always says why it
// stops, so an end like that is wine's, and the same command is started again, twice at most; the
// test's output tells of every such start.
bool ServiceProcess::startAgainIfWineDroppedIt() {
    using namespace std::chrono_literals;
    if (!underWine_ || !exit_ || *exit_ != 1 || startedAgain_ >= 2 || ended_ - started_ > 2s || !output().empty())
        return false;
    ++startedAgain_;
    std::fprintf(stderr, "wine ended the service command at once, with exit code 1 and no output: started again\n");
    spawn();
    return true;
}

ServiceProcess::~ServiceProcess() {
    if (!exit_ && !interrupt()) kill();
}

std::optional<int> ServiceProcess::waitExit(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exit_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ended_ = std::chrono::steady_clock::now();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exit_;
}

int ServiceProcess::waitListening(int timeoutMs) {
    static const std::regex listening("listening on http://[0-9.]+:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch m;
        const std::string text = output();
        if (std::regex_search(text, m, listening)) return std::stoi(m[1]);
        if (waitExit(0) && !startAgainIfWineDroppedIt()) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool ServiceProcess::interrupt(int timeoutMs) {
    if (!exit_) ::kill(pid_, SIGINT);
    const auto code = waitExit(timeoutMs);
    return code && *code == 0;
}

void ServiceProcess::kill() {
    if (exit_) return;
    ::kill(pid_, SIGKILL);
    waitExit(60000);
}

std::string ServiceProcess::output() const {
    std::ifstream in(output_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const ServiceCommand& ServiceCommand::get() {
    static const ServiceCommand command = [] {
        ServiceCommand c;
        const char* named = std::getenv("KELVORA_TEST_SERVICE_COMMAND");
        if (named && *named) {
            std::istringstream words(named);
            for (std::string w; words >> w;) c.words.push_back(w);
            c.external = true;
        } else {
            c.words = {KELVORA_TEST_SERVICE_BINARY};
        }
        const std::string& program = c.words.back();
        c.windows = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
        std::error_code error;
        for (const auto& w : c.words)
            if (w.front() == '/' && !std::filesystem::is_regular_file(w, error))
                c.missing = w + " is not built" + (c.windows ? " (make windows)" : "");
        return c;
    }();
    return command;
}

std::string ServiceCommand::path(const std::filesystem::path& p) const {
    if (!windows) return p.string();
    // Wine's drive Z: is the Linux root.
    std::string text = "Z:" + std::filesystem::absolute(p).string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::unique_ptr<ServiceProcess> ServiceCommand::start(const std::vector<std::string>& args,
                                                      const std::filesystem::path& output) const {
    std::vector<std::string> argv = words;
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ServiceProcess>(argv, output, windows);
}

CommandResult ServiceCommand::run(const std::vector<std::string>& args, const std::filesystem::path& output,
                                  int timeoutMs) const {
    auto process = start(args, output);
    CommandResult result;
    auto code = process->waitExit(timeoutMs);
    while (code && process->startAgainIfWineDroppedIt()) code = process->waitExit(timeoutMs);
    if (code) result.exitCode = *code;
    else process->kill();
    result.output = process->output();
    return result;
}

void ServiceTest::SetUp() {
    ASSERT_TRUE(crypto::init());
    ASSERT_TRUE(clock::useClinicTimeZone("Asia/Damascus"));
    const ServiceCommand& command = ServiceCommand::get();
    if (command.external && !command.missing.empty()) GTEST_SKIP() << command.missing;
    dir = std::filesystem::temp_directory_path() / crypto::randomId("kelvora-service-test-");
    std::filesystem::create_directories(dir);
    if (command.external) {
        // The demo clinic seeded by the command itself, into a file no process of this one opens.
        const CommandResult seeded = admin({"seed", "--demo", "--demo-password", kPassword, "--quick-hashes"});
        ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
        long long doctorId = 0, clinic1 = 0, clinic2 = 0, chat1 = 0, chat2 = 0, support = 0;
        int appointments = 0;
        const auto ready = seeded.output.find("Demo clinic ready");
        const auto chats = seeded.output.find("Chats ");
        ASSERT_TRUE(ready != std::string::npos && chats != std::string::npos) << seeded.output;
        ASSERT_EQ(std::sscanf(seeded.output.c_str() + ready, "Demo clinic ready (doctor id %lld, clinics %lld and %lld, %d appointments)",
                              &doctorId, &clinic1, &clinic2, &appointments), 4) << seeded.output;
        ASSERT_EQ(std::sscanf(seeded.output.c_str() + chats, "Chats %lld and %lld with patients, chat %lld with support",
                              &chat1, &chat2, &support), 3) << seeded.output;
        demo.seeded = true;
        demo.doctorId = doctorId;
        demo.doctorUid = "demo-doctor-1";
        demo.clinicIds = {clinic1, clinic2};
        demo.appointments = appointments;
        demo.patientUids = {"demo-patient-1", "demo-patient-2", "demo-patient-3", "demo-patient-4"};
        demo.chatIds = {chat1, chat2};
        demo.supportChatId = support;
    } else {
        database = TestDatabase::create(dir);
        store = openTestStore();
        demo = seedDemo(*store, kPassword, crypto::lowestCost());
    }
    config.host = "127.0.0.1";
    config.port = 0;
    config.uiDir = "";
    config.passwordCost = crypto::lowestCost();
    config.logRequests = false;
}

void ServiceTest::TearDown() {
    if (process_) {
        EXPECT_TRUE(process_->interrupt()) << "the service did not stop cleanly on Ctrl-C: " << process_->output();
        process_.reset();
    }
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
    if (service_ || process_) return;
    if (external()) {
        process_ = launch();
        port_ = process_->waitListening();
        ASSERT_GT(port_, 0) << process_->output();
        return;
    }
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
    if (external()) {
        static const std::map<std::string, std::string> staff = {{"demo-doctor-1", "doctor@kelvora.local"},
                                                                 {"demo-secretary-1", "secretary@kelvora.local"},
                                                                 {"demo-secretary-2", "pending@kelvora.local"}};
        const auto it = staff.find(uid);
        if (it != staff.end()) return login(it->second);
        ADD_FAILURE() << uid << " cannot sign in to the portal: the test needs KELVORA_IN_PROCESS_ONLY";
        return {};
    }
    const auto user = store->findUserByUid(uid);
    EXPECT_TRUE(user.has_value()) << uid;
    if (!user) return {};
    const std::string token = crypto::randomToken();
    store->saveSession(user->id, crypto::digest(token), clock::nowSeconds() + 3600);
    return token;
}

std::unique_ptr<Store> ServiceTest::openTestStore() { return openStore(database->location()); }

std::string ServiceTest::databaseArgument() const {
    return external() ? ServiceCommand::get().path(dir / "test.db") : database->location();
}

CommandResult ServiceTest::admin(std::vector<std::string> args) {
    args.insert(args.end(), {"--db", databaseArgument()});
    return ServiceCommand::get().run(args, dir / "command.txt");
}

namespace {

// A line "<label> <value>" of check-database's report.
std::optional<std::string> reported(const std::string& report, const std::string& label) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(label + " ", 0) == 0) return line.substr(label.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

int64_t ServiceTest::countRows(const std::string& table) {
    if (!external()) return database->countRows(table);
    const CommandResult check = admin({"check-database"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto n = reported(check.output, "rows: " + table);
    EXPECT_TRUE(n.has_value()) << table << " is not in " << check.output;
    return n ? std::stoll(*n) : -1;
}

int ServiceTest::schemaVersion() {
    if (!external()) return database->schemaVersion();
    const CommandResult check = admin({"check-database"});
    const auto n = reported(check.output, "schema:");
    EXPECT_TRUE(n.has_value()) << check.output;
    return n ? std::stoi(*n) : -1;
}

std::vector<std::string> ServiceTest::serveArguments(int port) {
    const ServiceCommand& command = ServiceCommand::get();
    std::vector<std::string> args = {"serve", "--host", config.host, "--port", std::to_string(port), "--db", databaseArgument(),
                                     "--ui-dir", config.uiDir.empty() ? "" : command.path(config.uiDir), "--quiet",
                                     "--google-client-id", config.googleClientId, "--time-zone", "Asia/Damascus"};
    const auto flag = [&](const char* name, int64_t value) { args.insert(args.end(), {name, std::to_string(value)}); };
    flag("--active-limit", config.activeAppointmentLimit);
    flag("--workspace-days", config.workspaceWindowDays);
    flag("--workspace-ahead-days", config.workspaceAheadDays);
    flag("--sign-in-free-failures", config.signInFreeFailuresPerAccount);
    flag("--sign-in-free-failures-address", config.signInFreeFailuresPerAddress);
    flag("--login-limit-address", config.loginLimitPerAddress);
    flag("--connections-per-address", int64_t(config.connections.perAddress));
    for (const auto& origin : config.allowedOrigins) args.insert(args.end(), {"--allow-origin", origin});
    // Settings the command line does not carry must keep their defaults: a test that changes
    // one of them looks inside the process (KELVORA_IN_PROCESS_ONLY).
    const ServiceConfig defaults;
    if (config.sessionLifetimeSeconds > 0 && config.sessionLifetimeSeconds % 86400 == 0)
        flag("--session-days", config.sessionLifetimeSeconds / 86400);
    else
        ADD_FAILURE() << "a session lifetime of " << config.sessionLifetimeSeconds << " s has no command-line flag";
    const struct {
        const char* name;
        bool same;
    } fixed[] = {
        {"ticketLifetimeSeconds", config.ticketLifetimeSeconds == defaults.ticketLifetimeSeconds},
        {"rateWindowSeconds", config.rateWindowSeconds == defaults.rateWindowSeconds},
        {"maxBodyBytes", config.maxBodyBytes == defaults.maxBodyBytes},
        {"hostOrigin", config.hostOrigin == defaults.hostOrigin},
        {"connections.idleSeconds", config.connections.idleSeconds == defaults.connections.idleSeconds},
        {"connections.headSeconds", config.connections.headSeconds == defaults.connections.headSeconds},
        {"connections.keepAliveSeconds", config.connections.keepAliveSeconds == defaults.connections.keepAliveSeconds},
        {"connections.bodySeconds", config.connections.bodySeconds == defaults.connections.bodySeconds},
        {"connections.total", config.connections.total == defaults.connections.total},
    };
    for (const auto& f : fixed)
        if (!f.same) ADD_FAILURE() << "the service command has no flag for " << f.name << ": mark the test KELVORA_IN_PROCESS_ONLY";
    return args;
}

std::unique_ptr<ServiceProcess> ServiceTest::launch(std::optional<int> port, const std::vector<std::string>& extra) {
    const auto output = dir / ("service-" + std::to_string(++launched_) + ".txt");
    auto args = serveArguments(port.value_or(0));
    args.insert(args.end(), extra.begin(), extra.end());
    return ServiceCommand::get().start(args, output);
}

}  // namespace kelvora::testing
