#include "commands/commands.h"

#include <cstdlib>
#include <stdexcept>

#include "domain/rules.h"
#include "platform/platform.h"
#include "store/open.h"

namespace kelvora::commands {

const char* const kUsage =
    "usage:\n"
    "  kelvora-service serve [--host 127.0.0.1] [--port N] [--db PATH] [--ui-dir DIR] [--allow-origin ORIGIN]...\n"
    "                        [--time-zone ZONE] [--google-client-id ID] [--session-days N]\n"
    "                        [--sign-in-free-failures N] [--sign-in-free-failures-address N]\n"
    "                        [--login-limit-address N] [--active-limit N]\n"
    "                        [--workspace-days N] [--workspace-ahead-days N] [--connections-per-address N]\n"
    "                        [--quiet]\n"
    "  kelvora-service seed --demo [--db PATH] [--demo-password PASSWORD] [--quick-hashes]\n"
    "                        (--quick-hashes: the demo accounts' password, known to all anyway, hashed at\n"
    "                        Argon2id's lowest cost, so that test runs sign in quickly)\n"
    "  kelvora-service post-message --chat ID --text TEXT [--db PATH]   (as the chat's patient or support)\n"
    "  kelvora-service publish-doctor|unpublish-doctor --identifier EMAIL_OR_PHONE [--db PATH]\n"
    "  kelvora-service disable-account|enable-account --identifier EMAIL_OR_PHONE [--db PATH]\n"
    "  kelvora-service end-sessions --identifier EMAIL_OR_PHONE [--db PATH]\n"
    "  kelvora-service check-database [--db PATH]   (integrity check and rows per table of a SQLite file;\n"
    "                                              safe while the service runs; exit 1 when the file is damaged)\n"
    "--db PATH names a SQLite file; a postgresql:// (or postgres://) URI names a PostgreSQL database instead.\n";

std::optional<Args> parseArgs(const std::vector<std::string>& argv) {
    const size_t argc = argv.size();
    if (argc < 2) return std::nullopt;
    Args args;
    args.command = argv[1];
    size_t first = 2;
    if (args.command == "specialties") {
        if (argc < 3) return std::nullopt;
        args.action = argv[2];
        first = 3;
    }
    for (size_t i = first; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--demo") { args.demo = true; continue; }
        if (flag == "--quiet") { args.quiet = true; continue; }
        if (flag == "--quick-hashes") { args.quickHashes = true; continue; }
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

double hoursValue(const Args& a, const std::string& key, double fallback) {
    const auto it = a.values.find(key);
    if (it == a.values.end()) return fallback;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (it->second.empty() || *end != '\0' || !(v > 0) || v > 24.0 * 366)
        throw std::invalid_argument("--" + key + " needs a positive number of hours");
    return v;
}

std::string databaseLocation(const Args& a) {
    return value(a, "db", platform::utf8(platform::defaultDatabase(KELVORA_DEFAULT_DATABASE)));
}

std::unique_ptr<Store> storeFor(const Args& a) { return openStore(databaseLocation(a)); }

}  // namespace kelvora::commands
