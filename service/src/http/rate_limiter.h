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

// Failed attempts per key, with a wait that grows once the free ones are used up: the first
// failure past them waits `firstWait`, each further one twice as long, up to `longestWait`.
// Attempts refused while waiting do not count; a key forgets its failures after a day without one.
class FailureDelays {
public:
    explicit FailureDelays(int firstWaitSeconds = 60, int longestWaitSeconds = 15 * 60)
        : firstWaitMs_(int64_t(firstWaitSeconds) * 1000), longestWaitMs_(int64_t(longestWaitSeconds) * 1000) {}
    // Whole seconds the key must still wait before its next attempt; 0 when it may try now.
    int64_t secondsToWait(const std::string& key);
    void fail(const std::string& key, int freeFailures);
    void clear(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        int64_t waitUntilMs = 0;
        int64_t lastFailureMs = 0;
    };
    int64_t firstWaitMs_;
    int64_t longestWaitMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kelvora
