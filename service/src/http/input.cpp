#include "http/input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "domain/rules.h"

namespace kelvora {

bool jsonDepthWithin(std::string_view json, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

int queryInt(const Request& req, const char* name, int fallback, int min, int max) {
    if (!req.hasParam(name)) return fallback;
    const auto v = rules::parseId(std::string_view(req.param(name)));
    if (!v) return fallback;
    return int(std::clamp<int64_t>(*v, min, max));
}

std::string BodyReader::read(const char* key, size_t maxLength, bool required, Kind kind) {
    if (!has(key)) {
        if (required) failed_ = true;
        return {};
    }
    const Json& v = body_.at(key);
    if (!v.is_string()) {
        failed_ = true;
        return {};
    }
    const std::string& s = v.get_ref<const std::string&>();
    const bool ok = kind == Kind::Secret
                        ? s.size() <= maxLength
                        : rules::isCleanText(s, kind == Kind::Lines) && rules::characterCount(rules::trim(s)) <= maxLength;
    if (!ok) {
        failed_ = true;
        return {};
    }
    return s;
}

std::string BodyReader::text(const char* key, size_t maxLength, bool required) {
    return read(key, maxLength, required, Kind::Line);
}

std::string BodyReader::lines(const char* key, size_t maxLength, bool required) {
    return read(key, maxLength, required, Kind::Lines);
}

std::string BodyReader::secret(const char* key, size_t maxBytes) { return read(key, maxBytes, true, Kind::Secret); }

std::optional<std::string> BodyReader::optionalText(const char* key, size_t maxLength) {
    if (!has(key)) return std::nullopt;
    return text(key, maxLength, true);
}

double BodyReader::number(const char* key, double min, double max, bool required, double fallback) {
    if (!has(key)) {
        if (required) failed_ = true;
        return fallback;
    }
    const Json& v = body_.at(key);
    double value = 0;
    if (v.is_number()) {
        value = v.get<double>();
    } else if (v.is_string()) {
        // Form values sometimes travel as text; accept a plain decimal only.
        const std::string s = rules::trim(v.get_ref<const std::string&>());
        char* end = nullptr;
        value = s.empty() ? NAN : std::strtod(s.c_str(), &end);
        if (s.empty() || end != s.c_str() + s.size()) value = NAN;
    } else {
        value = NAN;
    }
    if (!std::isfinite(value) || value < min || value > max) {
        failed_ = true;
        return fallback;
    }
    return value;
}

std::optional<int64_t> BodyReader::id(const char* key) {
    if (!has(key)) return std::nullopt;
    const auto v = rules::parseId(body_.at(key));
    if (!v) failed_ = true;
    return v;
}

std::optional<ChangeMark> readChangeMark(BodyReader& r, const Caller& caller) {
    if (!r.has("clientChangeId")) return std::nullopt;
    const std::string id = r.text("clientChangeId", 100);
    const bool printable = std::all_of(id.begin(), id.end(), [](unsigned char c) { return c >= ' ' && c < 0x7f; });
    if (r.failed() || id.empty() || id.size() > 100 || !printable) {
        r.fail();
        return std::nullopt;
    }
    return ChangeMark{id, caller.desk, changeMadeAt(id)};
}

}  // namespace kelvora
