// kelvora-service: the clinic's local JSON API (serve), its demo data (seed) and small admin commands.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "domain/demo_seed.h"
#include "domain/rules.h"
#include "http/server.h"
#include "platform/platform.h"
#include "store/sqlite_store.h"

namespace {

using namespace kelvora;

const char* const kUsage =
    "usage:\n"
    "  kelvora-service serve [--host 127.0.0.1] [--port N] [--db PATH] [--ui-dir DIR] [--allow-origin ORIGIN]...\n"
    "                        [--time-zone ZONE] [--google-client-id ID] [--session-days N]\n"
    "                        [--login-limit-identifier N] [--login-limit-address N] [--active-limit N]\n"
    "                        [--workspace-days N] [--quiet]\n"
    "  kelvora-service seed --demo [--db PATH] [--demo-password PASSWORD]\n"
    "  kelvora-service post-message --chat ID --text TEXT [--db PATH]   (as the chat's patient or support)\n"
    "  kelvora-service publish-doctor|unpublish-doctor --identifier EMAIL_OR_PHONE [--db PATH]\n"
    "  kelvora-service disable-account|enable-account --identifier EMAIL_OR_PHONE [--db PATH]\n"
    "  kelvora-service end-sessions --identifier EMAIL_OR_PHONE [--db PATH]\n";

struct Args {
    std::string command;
    std::map<std::string, std::string> values;
    std::vector<std::string> origins;
    bool demo = false;
    bool quiet = false;
};

std::optional<Args> parseArgs(const std::vector<std::string>& argv) {
    const int argc = int(argv.size());
    if (argc < 2) return std::nullopt;
    Args args;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--demo") { args.demo = true; continue; }
        if (flag == "--quiet") { args.quiet = true; continue; }
        if (flag.rfind("--", 0) != 0 || i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (flag == "--allow-origin") args.origins.push_back(value);
        else args.values[flag.substr(2)] = value;
    }
    return args;
}

std::string value(const Args& a, const std::string& key, const std::string& fallback) {
    const auto it = a.values.find(key);
    return it == a.values.end() ? fallback : it->second;
}

int intValue(const Args& a, const std::string& key, int fallback) {
    const auto it = a.values.find(key);
    if (it == a.values.end()) return fallback;
    if (key == "port" && it->second == "0") return 0;  // any free port; the chosen one is printed
    const auto v = rules::parseId(std::string_view(it->second));
    if (!v || *v > 1000000) throw std::invalid_argument("--" + key + " needs a positive whole number");
    return int(*v);
}

std::unique_ptr<SqliteStore> openStore(const Args& a) {
    const auto it = a.values.find("db");
    const std::filesystem::path db = it != a.values.end() ? platform::pathFromUtf8(it->second)
                                                          : platform::defaultDatabase(KELVORA_DEFAULT_DATABASE);
    platform::prepareDataFile(db);
    return std::make_unique<SqliteStore>(platform::utf8(db));
}

std::optional<User> accountFor(Store& store, const Args& a) {
    const std::string identifier = value(a, "identifier", "");
    const bool email = identifier.find('@') != std::string::npos;
    auto user = store.findUserByLogin(email ? rules::emailKey(identifier) : "", email ? "" : rules::phoneDigits(identifier));
    if (!user) std::fprintf(stderr, "kelvora-service: no account for that identifier\n");
    return user;
}

int serve(const Args& a) {
    ServiceConfig config;
    config.host = value(a, "host", config.host);
    config.port = intValue(a, "port", config.port);
    config.uiDir = value(a, "ui-dir", platform::defaultUiDir(config.uiDir));
    config.allowedOrigins = a.origins;
    config.googleClientId = value(a, "google-client-id", config.googleClientId);
    config.sessionLifetimeSeconds = int64_t(intValue(a, "session-days", 30)) * 24 * 3600;
    config.loginLimitPerIdentifier = intValue(a, "login-limit-identifier", config.loginLimitPerIdentifier);
    config.loginLimitPerAddress = intValue(a, "login-limit-address", config.loginLimitPerAddress);
    config.activeAppointmentLimit = intValue(a, "active-limit", config.activeAppointmentLimit);
    config.workspaceWindowDays = intValue(a, "workspace-days", config.workspaceWindowDays);
    config.logRequests = !a.quiet;

    auto store = openStore(a);
    Service service(config, *store);
    if (service.bind() < 0) {
        std::fprintf(stderr, "kelvora-service: cannot listen on %s:%d\n", config.host.c_str(), config.port);
        return 1;
    }
    // Stop cleanly on Ctrl-C, a service manager's request or the console window closing.
    const platform::StopRequests stopRequests([&] { service.stop(); });
    std::fprintf(stderr, "kelvora-service: listening on http://%s:%d\n", config.host.c_str(), service.port());
    service.run();
    return 0;
}

int seed(const Args& a) {
    if (!a.demo) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto store = openStore(a);
    const std::string password = value(a, "demo-password", KELVORA_DEMO_PASSWORD);
    const DemoSummary s = seedDemo(*store, password, crypto::interactiveCost());
    if (!s.seeded) {
        std::printf("The demo data is already in this database; nothing was changed.\n");
        return 0;
    }
    std::printf("Demo clinic ready (doctor id %lld, clinics %lld and %lld, %d appointments).\n", (long long)s.doctorId,
                (long long)s.clinicIds[0], (long long)s.clinicIds[1], s.appointments);
    std::printf("Sign in with one of these identifiers and the password %s\n", password.c_str());
    std::printf("  doctor:              doctor@kelvora.local    (0944000001)\n");
    std::printf("  secretary:           secretary@kelvora.local (0944000002)\n");
    std::printf("  pending secretary:   pending@kelvora.local   (0944000003)\n");
    std::printf("  patients (no portal): patient1@kelvora.local .. patient4@kelvora.local\n");
    return 0;
}

int postMessage(const Args& a) {
    auto store = openStore(a);
    const auto chat = rules::parseId(std::string_view(value(a, "chat", "")));
    const std::string text = rules::trim(value(a, "text", ""));
    if (!chat || text.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    MessagePost post;
    post.chatId = *chat;
    post.text = text;
    auto result = store->postMessage(post);
    if (!result.ok()) {
        std::fprintf(stderr, "kelvora-service: %s\n", result.refusal().error.c_str());
        return 1;
    }
    std::printf("Message %lld posted by %s\n", (long long)result.value().first.id, result.value().first.authorId.c_str());
    return 0;
}

int accountCommand(const Args& a) {
    auto store = openStore(a);
    const auto user = accountFor(*store, a);
    if (!user) return 1;
    std::optional<Refusal> refusal;
    if (a.command == "publish-doctor" || a.command == "unpublish-doctor") {
        auto r = store->setPublication(user->uid, a.command == "publish-doctor" ? "approved" : "pending");
        if (!r.ok()) refusal = r.refusal();
    } else if (a.command == "disable-account" || a.command == "enable-account") {
        auto r = store->setDisabled(user->uid, a.command == "disable-account");
        if (!r.ok()) refusal = r.refusal();
    } else {
        auto r = store->endSessions(user->uid);
        if (r.ok()) std::printf("%d session(s) ended\n", r.value());
    }
    if (refusal) {
        std::fprintf(stderr, "kelvora-service: %s\n", refusal->error.c_str());
        return 1;
    }
    std::printf("Done: %s for %s\n", a.command.c_str(), user->uid.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = parseArgs(platform::arguments(argc, argv));
    if (!args) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!crypto::init()) {
        std::fprintf(stderr, "kelvora-service: cannot initialise the crypto library\n");
        return 1;
    }
    try {
        const std::string zone = value(*args, "time-zone", KELVORA_CLINIC_TIME_ZONE);
        if (!clock::useClinicTimeZone(zone)) {
            std::fprintf(stderr, "kelvora-service: unknown time zone %s\n", zone.c_str());
            return 1;
        }
        const std::string& c = args->command;
        if (c == "serve") return serve(*args);
        if (c == "seed") return seed(*args);
        if (c == "post-message") return postMessage(*args);
        if (c == "publish-doctor" || c == "unpublish-doctor" || c == "disable-account" || c == "enable-account" ||
            c == "end-sessions")
            return accountCommand(*args);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvora-service: %s\n", e.what());
        return 1;
    }
}
