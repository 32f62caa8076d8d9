// The operating-system layer of the service: stop requests and private data files on
// this system, and the TZif reader that gives the Windows service its clinic time, checked
// against the C library's own reading of the same zones and rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/tzif.h"
#include "store/sql_store.h"
#include "store/sqlite/engine.h"

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using platform::tzif::offsetAt;

// Runs with the process's TZ set to `zone`, then puts the old value back.
class WithTz {
public:
    explicit WithTz(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~WithTz() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

long libcOffset(int64_t t) {
    std::tm tm{};
    const time_t tt = time_t(t);
    ::localtime_r(&tt, &tm);
    return tm.tm_gmtoff;
}

// Every ~29 days from 1901 to 2100 (history, the table's end in 2037 and the footer's rule
// after it), and both sides of every transition the zone lists.
constexpr int64_t kFirst = -2170000000LL, kLast = 4102444800LL, kStep = 29 * 86400 + 3671;

TEST(ServiceTimeZones, EveryZoneAgreesWithTheCLibrary) {
    const fs::path zoneinfo = "/usr/share/zoneinfo";
    int zones = 0;
    for (const auto& entry : fs::recursive_directory_iterator(zoneinfo)) {
        const std::string name = entry.path().lexically_relative(zoneinfo).string();
        if (!entry.is_regular_file() || name.rfind("posix", 0) == 0 || name.rfind("right", 0) == 0 ||
            name == "localtime" || name == "posixrules")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.rfind("TZif", 0) != 0) continue;
        const auto zone = platform::tzif::parse(data);
        ASSERT_TRUE(zone) << name;
        ++zones;
        const WithTz tz(name);
        std::vector<int64_t> instants;
        for (int64_t t = kFirst; t < kLast; t += kStep) instants.push_back(t);
        for (const int64_t t : zone->transitions)
            if (t > kFirst) instants.insert(instants.end(), {t - 1, t});
        int mismatches = 0;
        for (const int64_t t : instants) {
            const long expected = libcOffset(t);
            if (offsetAt(*zone, t) != expected && ++mismatches <= 3)
                ADD_FAILURE() << name << " at " << t << ": " << offsetAt(*zone, t) << " instead of " << expected;
        }
    }
    EXPECT_GT(zones, 300);
}

TEST(ServiceTimeZones, FooterRulesAgreeWithTheCLibrary) {
    // The forms the tz database uses and the rarer ones POSIX allows: negative and late
    // transition times, Julian days with and without 29 February, southern summers.
    for (const char* rule : {"EST5EDT,M3.2.0,M11.1.0", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", "IST-2IDT,M3.4.4/26,M10.5.0",
                             "AEST-10AEDT,M10.1.0,M4.1.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
                             "AAA3BBB,J60/2,J300/2", "AAA-4BBB-5,59/1:30,300", "<+03>-3"}) {
        const auto parsed = platform::tzif::parseRule(rule);
        ASSERT_TRUE(parsed) << rule;
        platform::tzif::Zone zone;
        zone.rule = parsed;
        const WithTz tz(rule);
        for (int64_t t = 1577836800; t < 1893456000; t += 7 * 3600 + 13 * 60)  // 2020..2030
            ASSERT_EQ(offsetAt(zone, t), libcOffset(t)) << rule << " at " << t;
    }
    // Daylight time all year round, as the TZif format describes it (the C library leaves a gap
    // of five hours at each new year there).
    platform::tzif::Zone allYear;
    allYear.rule = platform::tzif::parseRule("EST5EDT,0/0,J365/25");
    ASSERT_TRUE(allYear.rule);
    for (const int64_t t : {1577836800LL, 1577836800LL + 5 * 3600, 1593561600LL, 1609459199LL})
        EXPECT_EQ(offsetAt(allYear, t), -4 * 3600) << t;

    for (const char* bad : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "EST5EDT,M3.6.0,M11.1.0",
                            "<+03-3", "EST5EDT,J0,J300"})
        EXPECT_FALSE(platform::tzif::parseRule(bad)) << bad;
}

TEST(ServiceTimeZones, RefusesDamagedData) {
    std::ifstream in("/usr/share/zoneinfo/Asia/Damascus", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(platform::tzif::parse(data));
    for (size_t cut : {size_t(0), size_t(10), size_t(44), data.size() / 2, data.size() - 2})
        EXPECT_FALSE(platform::tzif::parse(data.substr(0, cut))) << "cut at " << cut;
    std::string wrongMagic = data;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(platform::tzif::parse(wrongMagic));
    EXPECT_FALSE(platform::tzif::parse(std::string(200, '\xff')));
}

unsigned mode(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(ServicePlatform, DataFilesBelongToTheirOwnerAlone) {
    const fs::path base = fs::temp_directory_path() / ("kelvora-data-test-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    fs::permissions(base, fs::perms(0755));

    // A new database: the folders made for it and the file are private; SQLite's log follows.
    const fs::path db = base / "new" / "deeper" / "kelvora.db";
    platform::prepareDataFile(db);
    EXPECT_EQ(mode(base / "new"), 0700u);
    EXPECT_EQ(mode(base / "new" / "deeper"), 0700u);
    EXPECT_EQ(mode(db), 0600u);
    EXPECT_EQ(mode(base), 0755u);  // a folder that was there keeps its mode
    {
        SqlStore store(std::make_unique<sql::Engine>(platform::utf8(db)));
        ASSERT_TRUE(fs::exists(db.string() + "-wal"));
        EXPECT_EQ(mode(db.string() + "-wal"), 0600u);
    }

    // An older database and the log it left behind become private; their contents stay.
    const fs::path old = base / "old.db";
    std::ofstream(old) << "content";
    std::ofstream(old.string() + "-wal") << "log";
    fs::permissions(old, fs::perms(0644));
    fs::permissions(old.string() + "-wal", fs::perms(0644));
    platform::prepareDataFile(old);
    EXPECT_EQ(mode(old), 0600u);
    EXPECT_EQ(mode(old.string() + "-wal"), 0600u);
    std::ifstream in(old);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "content");
    fs::remove_all(base);
}

TEST(ServicePlatform, StopRequestCallsTheStopOnce) {
    std::atomic<int> calls{0};
    std::promise<void> called;
    {
        const platform::StopRequests stops([&] {
            if (++calls == 1) called.set_value();
        });
        ::kill(::getpid(), SIGTERM);
        ASSERT_EQ(called.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    EXPECT_EQ(calls, 1);
    // Without a request, ending the watch calls nothing and returns at once.
    { const platform::StopRequests stops([&] { ++calls; }); }
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kelvora::testing
