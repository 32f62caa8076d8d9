// kelvora-service: the clinic's local JSON API (serve), its demo data (seed) and small admin commands.
#include <cstdio>
#include <exception>
#include <string>

#include "commands/commands.h"
#include "domain/clock.h"
#include "domain/crypto.h"
#include "platform/platform.h"

using namespace kelvora;
using namespace kelvora::commands;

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
        if (c == "check-database") return checkDatabase(*args);
        if (c == "specialties") return specialtiesCommand(*args);
        if (c == "backup") return backupCommand(*args);
        if (c == "restore") return restoreCommand(*args);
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
