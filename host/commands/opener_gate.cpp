#include "commands/opener_gate.h"

namespace kelvora::commands {

OpenerGate::OpenerGate(std::chrono::milliseconds minimumInterval, Clock now)
    : minimumInterval_(minimumInterval), now_(std::move(now)) {}

Result<void> OpenerGate::admit(const platform::UserActivation& activation) {
    const std::lock_guard lock(mutex_);
    const bool sameAction = action_ == activation.action;
    if (sameAction && (actionOpened_ || attempts_ >= attemptsPerAction)) return Error{std::string(actionSpentText)};
    if (!activation.active) return Error{std::string(noUserActionText)};
    if (lastOpened_ && now_() - *lastOpened_ < minimumInterval_) return Error{std::string(tooSoonText)};
    if (!sameAction) {
        action_ = activation.action;
        attempts_ = 0;
        actionOpened_ = false;
    }
    ++attempts_;
    return {};
}

void OpenerGate::opened(const platform::UserActivation& activation) {
    const std::lock_guard lock(mutex_);
    if (action_ == activation.action) actionOpened_ = true;
    lastOpened_ = now_();
}

}  // namespace kelvora::commands
