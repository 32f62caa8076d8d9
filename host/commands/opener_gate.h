#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/bridge.h"

namespace kelvora::commands {

inline constexpr std::string_view noUserActionText = "external links open only on the user's own action";
inline constexpr std::string_view actionSpentText = "one external link per user action";
inline constexpr std::string_view tooSoonText = "external links open at most once a second";

// Lets a link go to the system's opener only on the user's own action: the
// page had the user's activation, that action has not opened a link yet, and
// some time has passed since the last link opened. An attempt whose opener
// failed opened nothing and leaves the action for the client's fallback link,
// but one action never starts more than attemptsPerAction openers.
// Safe to call from any thread.
class OpenerGate {
public:
    static constexpr std::chrono::milliseconds interval{1000};  // at most one link opened a second
    static constexpr int attemptsPerAction = 2;  // the application link and the web link after it
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit OpenerGate(std::chrono::milliseconds minimumInterval = interval,
                        Clock now = [] { return std::chrono::steady_clock::now(); });

    // Before an opener starts: counts the attempt, or fails with the refusal text.
    Result<void> admit(const platform::UserActivation& activation);
    // After an admitted opener ended without error: the action's link is open.
    void opened(const platform::UserActivation& activation);

private:
    std::mutex mutex_;
    std::chrono::milliseconds minimumInterval_;
    Clock now_;
    std::optional<std::uint64_t> action_;  // the last action that started an opener
    int attempts_ = 0;  // openers that action started
    bool actionOpened_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastOpened_;
};

}  // namespace kelvora::commands
