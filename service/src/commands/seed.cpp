// seed --demo: the demo clinic in a database, once.
#include "commands/commands.h"

#include <cstdio>

#include "commands/demo_seed.h"
#include "domain/crypto.h"

namespace kelvora::commands {

int seed(const Args& a) {
    if (!a.demo) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto store = storeFor(a);
    const std::string password = value(a, "demo-password", KELVORA_DEMO_PASSWORD);
    // The demo password is printed below and in the README: a costly hash would protect nothing.
    const DemoSummary s = seedDemo(*store, password, a.quickHashes ? crypto::lowestCost() : crypto::interactiveCost());
    if (!s.seeded) {
        std::printf("The demo data is already in this database; nothing was changed.\n");
        return 0;
    }
    std::printf("Demo clinic ready (doctor id %lld, clinics %lld and %lld, %d appointments).\n", (long long)s.doctorId,
                (long long)s.clinicIds[0], (long long)s.clinicIds[1], s.appointments);
    std::printf("Chats %lld and %lld with patients, chat %lld with support.\n", (long long)s.chatIds[0],
                (long long)s.chatIds[1], (long long)s.supportChatId);
    std::printf("Sign in with one of these identifiers and the password %s\n", password.c_str());
    std::printf("  doctor:              doctor@kelvora.local    (0944000001)\n");
    std::printf("  secretary:           secretary@kelvora.local (0944000002)\n");
    std::printf("  pending secretary:   pending@kelvora.local   (0944000003)\n");
    std::printf("  patients (no portal): patient1@kelvora.local .. patient4@kelvora.local\n");
    return 0;
}

}  // namespace kelvora::commands
