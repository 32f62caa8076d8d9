#include "http/rate_limiter.h"

#include <chrono>

namespace kelvora {

bool RateLimiter::allow(const std::string& key, int limit) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (hits_.size() > 10000) {
        // Bound the memory an attacker can make us hold: drop every key whose window has passed.
        for (auto it = hits_.begin(); it != hits_.end();) {
            if (it->second.empty() || it->second.back() <= now - windowMs_) it = hits_.erase(it);
            else ++it;
        }
    }
    auto& times = hits_[key];
    while (!times.empty() && times.front() <= now - windowMs_) times.pop_front();
    if (int(times.size()) >= limit) return false;
    times.push_back(now);
    return true;
}

}  // namespace kelvora
