#pragma once
// Sliding-window counters kept in memory: enough for one clinic's service, forgotten on restart.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <semaphore>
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

// Failed attempts per key, with a wait that grows once the free ones are used up: the last
// free failure makes the next attempt wait `firstWait`, each further one twice as long, up to
// `longestWait`. Attempts refused while waiting do not count; a key forgets its failures after
// `forget` without one (a day unless told).
class FailureDelays {
public:
    explicit FailureDelays(int firstWaitSeconds = 60, int longestWaitSeconds = 15 * 60, int forgetSeconds = 24 * 3600)
        : firstWaitMs_(int64_t(firstWaitSeconds) * 1000),
          longestWaitMs_(int64_t(longestWaitSeconds) * 1000),
          forgetMs_(int64_t(forgetSeconds) * 1000) {}
    // Begins an attempt: whole seconds the key must still wait (nothing is counted then), or 0,
    // and the attempt is counted as failed at once, before it is judged, so that attempts made
    // at the same moment cannot all pass while none has failed yet.
    int64_t begin(const std::string& key, int freeFailures);
    // The attempt begun did not fail after all: it no longer counts.
    void withdraw(const std::string& key, int freeFailures);
    void clear(const std::string& key);

private:
    struct Entry {
        int failures = 0;
        int64_t waitUntilMs = 0;
        int64_t lastFailureMs = 0;
    };
    int64_t firstWaitMs_;
    int64_t longestWaitMs_;
    int64_t forgetMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// A few slots for work that takes much memory or time at once (password hashes): work waits
// a little for a free slot and is turned away when none comes free.
class Slots {
public:
    explicit Slots(int count) : free_(count) {}
    // Takes a slot, waiting at most `wait`; false when none came free.
    bool take(std::chrono::milliseconds wait) { return free_.try_acquire_for(wait); }
    void give() { free_.release(); }

private:
    std::counting_semaphore<1024> free_;
};

}  // namespace kelvora
