#include "domain/rules.h"

#include <algorithm>
#include <cmath>

namespace kelvora::rules {

std::string trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string emailKey(std::string_view email) {
    std::string key = trim(email);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

bool isEmail(std::string_view email) {
    const std::string key = emailKey(email);
    const auto at = key.find('@');
    if (key.size() > 254 || at == std::string::npos || at == 0 || at != key.rfind('@')) return false;
    const auto dot = key.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 >= key.size()) return false;
    return std::none_of(key.begin(), key.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

std::string phoneDigits(std::string_view phone) {
    std::string digits;
    for (size_t i = 0; i < phone.size(); ++i) {
        const unsigned char c = phone[i];
        if (c >= '0' && c <= '9') {
            digits += char(c);
        } else if (i + 1 < phone.size() && (c == 0xD9 || c == 0xDB)) {
            // Arabic-Indic (U+0660..0669) and Extended Arabic-Indic (U+06F0..06F9) digits.
            const unsigned char n = phone[i + 1];
            if (c == 0xD9 && n >= 0xA0 && n <= 0xA9) { digits += char('0' + (n - 0xA0)); ++i; }
            else if (c == 0xDB && n >= 0xB0 && n <= 0xB9) { digits += char('0' + (n - 0xB0)); ++i; }
        }
    }
    return digits;
}

bool isPhone(std::string_view phone) {
    const auto digits = phoneDigits(phone);
    return digits.size() >= 6 && digits.size() <= 15 && phone.size() <= 40;
}

std::string escapeLike(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

const std::vector<std::string>& weekDays() {
    static const std::vector<std::string> days{
        "الأحد",
        "الاثنين",
        "الثلاثاء",
        "الأربعاء",
        "الخميس",
        "الجمعة",
        "السبت"};
    return days;
}

bool isWeekDay(std::string_view day) {
    const auto& days = weekDays();
    return std::find(days.begin(), days.end(), day) != days.end();
}

std::string weekDayName(int sundayBased) { return weekDays().at(size_t(sundayBased % 7)); }

std::optional<int64_t> parseId(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

std::optional<int64_t> parseId(const Json& value) {
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        return v > 0 ? std::optional<int64_t>(v) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d > 0 && d < 9e15 && std::floor(d) == d) return int64_t(d);
        return std::nullopt;
    }
    if (value.is_string()) return parseId(std::string_view(value.get_ref<const std::string&>()));
    return std::nullopt;
}

bool isSafeToken(std::string_view text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace kelvora::rules
