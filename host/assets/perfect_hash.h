#pragma once

#include <cstdint>
#include <string_view>

namespace kelvora::assets {

// Seeded FNV-1a. The table generator and the run-time lookup must agree on it
// byte for byte, which is why it lives in one header used by both.
constexpr std::uint64_t seededHash(std::string_view key, std::uint32_t seed) {
    std::uint64_t h = 14695981039346656037ull ^ (std::uint64_t{seed} * 0x9E3779B97F4A7C15ull);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    // Final avalanche so that nearby seeds give unrelated slots.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace kelvora::assets
