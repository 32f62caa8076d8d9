#include "platform/shell.h"

namespace kelvora::platform {

PageVerdict judgePage(const PageLimits& limits, std::uint64_t footprintBytes,
                      std::chrono::steady_clock::duration unresponsiveFor) {
    if (footprintBytes > std::uint64_t(limits.memoryCeilingMiB) * 1024 * 1024) return PageVerdict::overCeiling;
    if (unresponsiveFor >= limits.unresponsiveSpell) return PageVerdict::unresponsive;
    return PageVerdict::fine;
}

}  // namespace kelvora::platform
