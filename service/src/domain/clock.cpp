#include "domain/clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace kelvora::clock {
namespace {

std::optional<std::chrono::year_month_day> parseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int y = std::stoi(std::string(text.substr(0, 4)));
    const unsigned m = std::stoul(std::string(text.substr(5, 2)));
    const unsigned d = std::stoul(std::string(text.substr(8, 2)));
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (!ymd.ok() || y < 1900) return std::nullopt;
    return ymd;
}

std::string formatDate(std::chrono::year_month_day ymd) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return out;
}

std::tm localTm(int64_t seconds) { return platform::localTime(seconds); }

}  // namespace

bool useClinicTimeZone(const std::string& zone) {
    // A zone name is a path below the tz database; refuse anything that is not a known zone.
    if (zone.empty() || zone.find("..") != std::string::npos || zone.front() == '/') return false;
    return platform::useTimeZone(zone);
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string isoFromSeconds(int64_t seconds) {
    std::tm tm{};
    const time_t t = static_cast<time_t>(seconds);
    gmtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return out;
}

std::string nowIso() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::string text = isoFromSeconds(ms / 1000);
    char frac[8];
    std::snprintf(frac, sizeof frac, "%03d", int(ms % 1000));
    text.replace(20, 3, frac);
    return text;
}

std::string clinicDateOf(int64_t seconds) {
    const std::tm tm = localTm(seconds);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
}

std::string clinicTimeOf(int64_t seconds) {
    const std::tm tm = localTm(seconds);
    char out[8];
    std::strftime(out, sizeof out, "%H:%M", &tm);
    return out;
}

std::string todayInClinic() { return clinicDateOf(nowSeconds()); }

bool isDate(std::string_view text) { return parseDate(text).has_value(); }

bool isTime(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return false;
    for (size_t i : {0, 1, 3, 4})
        if (text[i] < '0' || text[i] > '9') return false;
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    return h < 24 && m < 60;
}

std::string addDays(std::string_view date, int days) {
    const auto ymd = parseDate(date);
    if (!ymd) return {};
    return formatDate(std::chrono::year_month_day{std::chrono::sys_days{*ymd} + std::chrono::days{days}});
}

std::string addOneYear(std::string_view date) {
    auto ymd = parseDate(date);
    if (!ymd) return {};
    std::chrono::year_month_day next{ymd->year() + std::chrono::years{1}, ymd->month(), ymd->day()};
    if (!next.ok()) next = std::chrono::year_month_day{next.year(), next.month(), std::chrono::day{28}};
    return formatDate(next);
}

int weekdayOf(std::string_view date) {
    const auto ymd = parseDate(date);
    if (!ymd) return -1;
    return int(std::chrono::weekday{std::chrono::sys_days{*ymd}}.c_encoding());
}

}  // namespace kelvora::clock
