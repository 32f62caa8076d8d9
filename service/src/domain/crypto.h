#pragma once
// Secrets: random tokens, their stored digests, and password hashes.
#include <string>
#include <string_view>

namespace kelvora::crypto {

struct PasswordCost {
    unsigned long long opsLimit;
    size_t memLimit;
};
PasswordCost interactiveCost();  // the libsodium interactive limits
PasswordCost lowestCost();       // only for tests: fast, still Argon2id

bool init();
std::string randomToken();                   // 256 random bits, URL-safe Base64 without padding
std::string digest(std::string_view secret); // SHA-256 in hex; the only form in which tokens are stored
std::string hashPassword(std::string_view password, PasswordCost cost);
bool verifyPassword(std::string_view hash, std::string_view password);
std::string randomId(std::string_view prefix);        // prefix + 16 hex characters

}  // namespace kelvora::crypto
