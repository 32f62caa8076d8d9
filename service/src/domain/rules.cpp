#include "domain/rules.h"

#include <algorithm>
#include <cmath>

namespace kelvora::rules {

namespace {

constexpr char32_t kBadCharacter = 0xFFFFFFFF;

// The code point starting at `at`, and its length in bytes; kBadCharacter for anything that is
// not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
char32_t decodeAt(std::string_view text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    size_t more;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) more = 1, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) more = 3, cp = lead & 0x07;
    else return kBadCharacter;
    if (at + more >= text.size()) return kBadCharacter;
    for (size_t i = 1; i <= more; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return kBadCharacter;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    length = more + 1;
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return kBadCharacter;
    return cp;
}

// The code point ending just before `end`, and its length; kBadCharacter when malformed.
char32_t decodeBefore(std::string_view text, size_t end, size_t& length) {
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const char32_t cp = decodeAt(text, start, length);
    if (cp == kBadCharacter || start + length != end) {
        length = 1;
        return kBadCharacter;
    }
    return cp;
}

bool isSpaceOrInvisible(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0xAD || c == 0x34F ||
           c == 0x61C || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0xFEFF;
}

bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Characters that show nothing of their own, so that two texts differing only in them look the
// same: format characters, the line and paragraph separators, the byte-order mark. The joiners
// U+200C and U+200D stay: Arabic-script names and emoji need them.
bool isHiddenFormat(char32_t c) {
    return c == 0xAD || c == 0x34F || c == 0x61C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F ||
           c == 0x2028 || c == 0x2029 || (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size(), length = 0;
    while (b < e && isSpaceOrInvisible(decodeAt(text, b, length))) b += length;
    while (e > b && isSpaceOrInvisible(decodeBefore(text, e, length))) e -= length;
    return std::string(text.substr(b, e - b));
}

bool isCleanText(std::string_view text, bool lines) {
    size_t length = 0;
    for (size_t at = 0; at < text.size(); at += length) {
        const char32_t c = decodeAt(text, at, length);
        if (c == kBadCharacter || isBidiControl(c) || isHiddenFormat(c)) return false;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            if (!(lines && (c == '\n' || c == '\r'))) return false;
        }
    }
    return true;
}

size_t characterCount(std::string_view text) {
    // Continuation bytes never start a character.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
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

std::string phoneKey(std::string_view phone) {
    constexpr std::string_view kCountryCode = "963";
    std::string digits = phoneDigits(phone);
    if (digits.rfind("00", 0) == 0) digits.erase(0, 2);
    if (digits.size() > kCountryCode.size() && digits.compare(0, kCountryCode.size(), kCountryCode) == 0)
        digits.replace(0, kCountryCode.size(), "0");
    return digits;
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
