#include "http/rate_limiter.h"

#include <algorithm>
#include <chrono>

namespace kelvora {

namespace {

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t RateLimiter::now() const { return steadyMs(); }

int64_t FailureDelays::begin(const std::string& key, int freeFailures) {
    const int64_t at = steadyMs();
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() > 10000) {
        // Bound the memory a stream of made-up identifiers can take: old failures go first.
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.lastFailureMs <= at - forgetMs_ || it->second.waitUntilMs <= at) it = entries_.erase(it);
            else ++it;
        }
    }
    Entry& e = entries_[key];
    if (e.waitUntilMs > at) return (e.waitUntilMs - at + 999) / 1000;
    if (e.failures > 0 && e.lastFailureMs <= at - forgetMs_) e = Entry{};
    e.lastFailureMs = at;
    if (++e.failures < freeFailures) return 0;
    int64_t wait = firstWaitMs_;
    for (int i = freeFailures; i < e.failures && wait < longestWaitMs_; ++i) wait *= 2;
    e.waitUntilMs = at + std::min(wait, longestWaitMs_);
    return 0;
}

void FailureDelays::withdraw(const std::string& key, int freeFailures) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    if (--it->second.failures < freeFailures) it->second.waitUntilMs = 0;
    if (it->second.failures <= 0) entries_.erase(it);
}

void FailureDelays::clear(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(key);
}

void RateLimiter::prune(std::deque<int64_t>& times, int64_t at) const {
    while (!times.empty() && times.front() <= at - windowMs_) times.pop_front();
}

bool RateLimiter::allow(const std::string& key, int limit) {
    const int64_t at = now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (hits_.size() > 10000) {
        // Bound the memory an attacker can make us hold: drop every key whose window has passed.
        for (auto it = hits_.begin(); it != hits_.end();) {
            if (it->second.empty() || it->second.back() <= at - windowMs_) it = hits_.erase(it);
            else ++it;
        }
    }
    auto& times = hits_[key];
    prune(times, at);
    if (int(times.size()) >= limit) return false;
    times.push_back(at);
    return true;
}

bool RateLimiter::exceeded(const std::string& key, int limit) {
    const int64_t at = now();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = hits_.find(key);
    if (it == hits_.end()) return false;
    prune(it->second, at);
    return int(it->second.size()) >= limit;
}

void RateLimiter::record(const std::string& key) {
    const int64_t at = now();
    std::lock_guard<std::mutex> lock(mutex_);
    hits_[key].push_back(at);
}

void RateLimiter::forget(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    hits_.erase(key);
}

}  // namespace kelvora
