#include "assets/policy.h"

namespace kelvora::assets {

namespace {

// " origin", or nothing for an origin that is not set (fonts bundled in the table).
std::string source(std::string_view origin) {
    std::string text;
    if (!origin.empty()) (text += ' ') += origin;
    return text;
}

}  // namespace

std::string hostPolicy(const PolicyOrigins& o) {
    std::string p;
    p += "default-src 'self'; ";
    p += "img-src 'self' data: https:; ";
    p += "style-src 'self' 'unsafe-inline'" + source(o.fontsStylesheetOrigin) + "; ";
    p += "font-src 'self' data:" + source(o.fontsFileOrigin) + "; ";
    p += "connect-src 'self' " + std::string(o.apiOrigin) + " https: wss:; ";
    p += "media-src 'self' blob:; ";
    p += "script-src 'self'";
    return p;
}

std::string completePolicy(std::string_view base, std::span<const std::string_view> scriptHashes,
                           std::span<const std::string_view> documentHashes) {
    constexpr std::string_view directive = "script-src";
    std::string policy(base);
    // Find the script-src directive itself, not a longer name that contains it.
    std::size_t at = 0;
    for (;;) {
        at = policy.find(directive, at);
        if (at == std::string::npos) break;
        const bool startsDirective = at == 0 || policy[at - 1] == ' ' || policy[at - 1] == ';';
        const auto after = at + directive.size();
        const bool endsName = after == policy.size() || policy[after] == ' ' || policy[after] == ';';
        if (startsDirective && endsName) break;
        at = after;
    }
    std::string sources;
    for (const auto h : scriptHashes) (sources += ' ') += h;
    for (const auto h : documentHashes) (sources += ' ') += h;
    if (at == std::string::npos) {
        if (!policy.empty()) policy += "; ";
        return policy + std::string(directive) + " 'self'" + sources;
    }
    const auto end = policy.find(';', at);
    policy.insert(end == std::string::npos ? policy.size() : end, sources);
    return policy;
}

}  // namespace kelvora::assets
