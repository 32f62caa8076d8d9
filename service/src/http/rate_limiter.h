#pragma once
// Sliding-window counters kept in memory: enough for one clinic's service, forgotten on restart.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelvora {

class RateLimiter {
public:
    explicit RateLimiter(int windowSeconds) : windowMs_(int64_t(windowSeconds) * 1000) {}
    // Counts this attempt and says whether it stays within `limit` attempts per window.
    bool allow(const std::string& key, int limit);
    // For counters of failures only: check first, record a failure afterwards, forget on success.
    bool exceeded(const std::string& key, int limit);
    void record(const std::string& key);
    void forget(const std::string& key);

private:
    int64_t now() const;
    void prune(std::deque<int64_t>& times, int64_t now) const;

    int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<int64_t>> hits_;
};

}  // namespace kelvora
