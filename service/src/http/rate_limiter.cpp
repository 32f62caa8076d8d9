#include "http/rate_limiter.h"

#include <chrono>

namespace kelvora {

int64_t RateLimiter::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
