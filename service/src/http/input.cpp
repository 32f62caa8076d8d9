#include "http/input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "domain/rules.h"

namespace kelvora {

int queryInt(const httplib::Request& req, const char* name, int fallback, int min, int max) {
    if (!req.has_param(name)) return fallback;
    const auto v = rules::parseId(std::string_view(req.get_param_value(name)));
    if (!v) return fallback;
    return int(std::clamp<int64_t>(*v, min, max));
}

std::string BodyReader::text(const char* key, size_t maxLength, bool required) {
    if (!has(key)) {
        if (required) failed_ = true;
        return {};
    }
    const Json& v = body_.at(key);
    if (!v.is_string() || v.get_ref<const std::string&>().size() > maxLength) {
        failed_ = true;
        return {};
    }
    return v.get<std::string>();
}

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

}  // namespace kelvora
