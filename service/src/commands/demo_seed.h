#pragma once
// The demo clinic: enough data to show every screen of the portal.
#include <string>

#include "domain/crypto.h"
#include "domain/store.h"

namespace kelvora {

struct DemoSummary {
    bool seeded = false;  // false: the demo data was already there and nothing was changed
    int64_t doctorId = 0;
    std::string doctorUid;
    std::vector<int64_t> clinicIds;
    int appointments = 0;
    std::vector<std::string> patientUids;
    std::vector<int64_t> chatIds;
    int64_t supportChatId = 0;
};

DemoSummary seedDemo(Store& store, const std::string& password, crypto::PasswordCost cost);

}  // namespace kelvora
