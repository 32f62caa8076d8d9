#include "platform/tzif.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kelvora::platform::tzif {
namespace {

namespace chr = std::chrono;

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool has(size_t n) const { return data_.size() - pos_ >= n; }
    void skip(size_t n) { pos_ += n; }
    size_t position() const { return pos_; }
    std::string_view rest() const { return data_.substr(pos_); }
    int64_t big(size_t bytes) {  // a big-endian signed number of 4 or 8 bytes
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(data_[pos_ + i]);
        pos_ += bytes;
        if (bytes == 4) return int32_t(uint32_t(v));
        return int64_t(v);
    }
    uint8_t byte() { return uint8_t(data_[pos_++]); }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

struct Header {
    char version = 0;
    uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

std::optional<Header> readHeader(Reader& in) {
    if (!in.has(44) || in.rest().substr(0, 4) != "TZif") return std::nullopt;
    in.skip(4);
    Header h;
    h.version = char(in.byte());
    in.skip(15);
    h.isutcnt = uint32_t(in.big(4));
    h.isstdcnt = uint32_t(in.big(4));
    h.leapcnt = uint32_t(in.big(4));
    h.timecnt = uint32_t(in.big(4));
    h.typecnt = uint32_t(in.big(4));
    h.charcnt = uint32_t(in.big(4));
    if (h.typecnt == 0 || h.typecnt > 256 || h.timecnt > 100000 || h.charcnt > 100000 || h.leapcnt > 100000 ||
        h.isutcnt > 256 || h.isstdcnt > 256)
        return std::nullopt;
    return h;
}

size_t blockSize(const Header& h, size_t timeBytes) {
    return size_t(h.timecnt) * (timeBytes + 1) + size_t(h.typecnt) * 6 + h.charcnt +
           size_t(h.leapcnt) * (timeBytes + 4) + h.isstdcnt + h.isutcnt;
}

// [+-]hh[:mm[:ss]] as seconds; hours up to 167 as the rule times allow.
bool parseSeconds(std::string_view& s, int32_t& out) {
    int sign = 1;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0] == '-' ? -1 : 1;
        s.remove_prefix(1);
    }
    int32_t total = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (s.empty() || s[0] != ':') break;
            s.remove_prefix(1);
        }
        int value = 0, digits = 0;
        while (!s.empty() && s[0] >= '0' && s[0] <= '9' && digits < 3) {
            value = value * 10 + (s[0] - '0');
            s.remove_prefix(1);
            ++digits;
        }
        if (digits == 0 || (part == 0 && value > 167) || (part > 0 && value > 59)) return false;
        total += value * (part == 0 ? 3600 : part == 1 ? 60 : 1);
    }
    out = sign * total;
    return true;
}

bool parseName(std::string_view& s) {
    if (!s.empty() && s[0] == '<') {
        const size_t close = s.find('>');
        if (close == std::string_view::npos || close < 4) return false;
        s.remove_prefix(close + 1);
        return true;
    }
    size_t n = 0;
    while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
    if (n < 3) return false;
    s.remove_prefix(n);
    return true;
}

bool parseNumber(std::string_view& s, int& out, int max) {
    int value = 0, digits = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9' && digits < 3) {
        value = value * 10 + (s[0] - '0');
        s.remove_prefix(1);
        ++digits;
    }
    if (digits == 0 || value > max) return false;
    out = value;
    return true;
}

bool parseDate(std::string_view& s, Rule::Date& d) {
    if (!s.empty() && s[0] == 'M') {
        s.remove_prefix(1);
        d.kind = 'M';
        if (!parseNumber(s, d.month, 12) || d.month < 1 || s.empty() || s[0] != '.') return false;
        s.remove_prefix(1);
        if (!parseNumber(s, d.week, 5) || d.week < 1 || s.empty() || s[0] != '.') return false;
        s.remove_prefix(1);
        if (!parseNumber(s, d.day, 6)) return false;
    } else if (!s.empty() && s[0] == 'J') {
        s.remove_prefix(1);
        d.kind = 'J';
        if (!parseNumber(s, d.day, 365) || d.day < 1) return false;
    } else {
        d.kind = 'N';
        if (!parseNumber(s, d.day, 365)) return false;
    }
    d.time = 7200;
    if (!s.empty() && s[0] == '/') {
        s.remove_prefix(1);
        if (!parseSeconds(s, d.time)) return false;
    }
    return true;
}

int64_t daysOf(int year, unsigned month, unsigned day) {
    return chr::sys_days{chr::year{year} / chr::month{month} / chr::day{day}}.time_since_epoch().count();
}

// The local second (counted from the epoch as if local time were UTC) at which a rule date begins.
int64_t localStart(const Rule::Date& d, int year) {
    const bool leap = chr::year{year}.is_leap();
    int64_t days = 0;
    if (d.kind == 'J') {
        days = daysOf(year, 1, 1) + d.day - 1 + ((leap && d.day >= 60) ? 1 : 0);
    } else if (d.kind == 'N') {
        days = daysOf(year, 1, 1) + d.day;
    } else {
        const chr::year_month ym{chr::year{year}, chr::month{unsigned(d.month)}};
        const int firstWeekday = int(chr::weekday{chr::sys_days{ym / chr::day{1}}}.c_encoding());
        int day = 1 + (d.day - firstWeekday + 7) % 7 + (d.week - 1) * 7;
        const int last = int(unsigned(chr::year_month_day_last{ym / chr::last}.day()));
        while (day > last) day -= 7;
        days = daysOf(year, unsigned(d.month), unsigned(day));
    }
    return days * 86400 + d.time;
}

int32_t ruleOffsetAt(const Rule& rule, int64_t t) {
    if (!rule.hasDaylight) return rule.standardOffset;
    const auto localDay = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{t + rule.standardOffset}});
    const int year = int(chr::year_month_day{localDay}.year());
    const int64_t start = localStart(rule.start, year) - rule.standardOffset;
    const int64_t end = localStart(rule.end, year) - rule.daylightOffset;
    const bool daylight = start < end ? (t >= start && t < end) : !(t >= end && t < start);
    return daylight ? rule.daylightOffset : rule.standardOffset;
}

}  // namespace

std::optional<Rule> parseRule(std::string_view s) {
    Rule rule;
    int32_t west = 0;
    if (!parseName(s) || !parseSeconds(s, west)) return std::nullopt;
    rule.standardOffset = -west;
    if (s.empty()) return rule;
    if (!parseName(s)) return std::nullopt;
    rule.hasDaylight = true;
    rule.daylightOffset = rule.standardOffset + 3600;
    if (!s.empty() && s[0] != ',') {
        if (!parseSeconds(s, west)) return std::nullopt;
        rule.daylightOffset = -west;
    }
    if (s.empty()) {
        // No dates given: POSIX leaves them to the system; the United States rule is the usual choice.
        rule.start = {'M', 3, 2, 0, 7200};
        rule.end = {'M', 11, 1, 0, 7200};
        return rule;
    }
    if (s[0] != ',') return std::nullopt;
    s.remove_prefix(1);
    if (!parseDate(s, rule.start) || s.empty() || s[0] != ',') return std::nullopt;
    s.remove_prefix(1);
    if (!parseDate(s, rule.end) || !s.empty()) return std::nullopt;
    return rule;
}

std::optional<Zone> parse(std::string_view data) {
    Reader in(data);
    auto header = readHeader(in);
    if (!header) return std::nullopt;
    size_t timeBytes = 4;
    if (header->version >= '2') {
        // Skip the 32-bit block; the second header describes 64-bit times and a footer.
        if (!in.has(blockSize(*header, 4))) return std::nullopt;
        in.skip(blockSize(*header, 4));
        header = readHeader(in);
        if (!header) return std::nullopt;
        timeBytes = 8;
    }
    const Header& h = *header;
    // Zones with leap seconds count time differently from the rest of the service.
    if (h.leapcnt != 0 || !in.has(blockSize(h, timeBytes))) return std::nullopt;

    Zone zone;
    zone.transitions.reserve(h.timecnt);
    for (uint32_t i = 0; i < h.timecnt; ++i) {
        zone.transitions.push_back(in.big(timeBytes));
        if (i > 0 && zone.transitions[i] <= zone.transitions[i - 1]) return std::nullopt;
    }
    std::vector<uint8_t> typeOf(h.timecnt);
    for (auto& t : typeOf) t = in.byte();
    std::vector<int32_t> offsets(h.typecnt);
    for (auto& o : offsets) {
        o = int32_t(in.big(4));
        in.skip(2);  // daylight flag and abbreviation index
    }
    in.skip(h.charcnt + h.isstdcnt + h.isutcnt);
    for (const uint8_t t : typeOf) {
        if (t >= h.typecnt) return std::nullopt;
        zone.offsetAfter.push_back(offsets[t]);
    }
    zone.offsetBefore = offsets[0];

    if (timeBytes == 8) {
        std::string_view footer = in.rest();
        if (footer.size() < 2 || footer[0] != '\n') return std::nullopt;
        footer.remove_prefix(1);
        const size_t nl = footer.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;
        footer = footer.substr(0, nl);
        if (!footer.empty()) {
            zone.rule = parseRule(footer);
            if (!zone.rule) return std::nullopt;
        }
    }
    return zone;
}

int32_t offsetAt(const Zone& zone, int64_t t) {
    const auto& tr = zone.transitions;
    if (tr.empty()) return zone.rule ? ruleOffsetAt(*zone.rule, t) : zone.offsetBefore;
    if (t < tr.front()) return zone.offsetBefore;
    if (t >= tr.back() && zone.rule) return ruleOffsetAt(*zone.rule, t);
    const size_t i = size_t(std::upper_bound(tr.begin(), tr.end(), t) - tr.begin()) - 1;
    return zone.offsetAfter[i];
}

}  // namespace kelvora::platform::tzif
