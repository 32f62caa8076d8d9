// A database that an earlier build of the store wrote (the demo clinic, a message posted and an
// account disabled through the admin commands, data/written-before-one-store.db) opens under this
// one, answers every read as that build answered it (data/written-before-one-store.answers, made
// by that build from the same file), and takes new writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "store/open.h"
#include "store/sqlite/engine.h"
#include "store/sqlite/migrations.h"
#include "store_answers.h"

namespace fs = std::filesystem;
using namespace kelvora;

namespace {

constexpr const char* kWrittenOn = "2026-12-16";  // the day the file's demo clinic was made

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(StoreFileTest, ADatabaseWrittenByTheEarlierStoreAnswersAsItDidAndTakesWrites) {
    ASSERT_TRUE(crypto::init());
    ASSERT_TRUE(clock::useClinicTimeZone(KELVORA_CLINIC_TIME_ZONE));
    const fs::path data = KELVORA_TEST_DATA_DIR;
    const fs::path dir = fs::temp_directory_path() / ("kelvora-store-file-" + crypto::randomId(""));
    fs::create_directories(dir);
    const fs::path db = dir / "kelvora.db";
    fs::copy_file(data / "written-before-one-store.db", db);
    {
        const auto store = openStore(db.string());
        const std::string answers = kelvora::testing::storeAnswers(*store, kWrittenOn);
        const std::string expected = readFile(data / "written-before-one-store.answers");
        ASSERT_FALSE(expected.empty());
        std::istringstream got(answers), want(expected);
        for (std::string a, b; std::getline(want, b);) {
            ASSERT_TRUE(std::getline(got, a)) << "missing: " << b.substr(0, 80);
            EXPECT_EQ(a, b);
        }
        EXPECT_EQ(answers, expected);

        // New writes go into the old file: a walk-in with a request id, then the same request again.
        const auto doctorId = store->doctorIdForUser("demo-doctor-1");
        ASSERT_TRUE(doctorId);
        const auto profile = store->doctorProfile(*doctorId);
        ASSERT_TRUE(profile && !profile->clinics.empty());
        NewAppointment walkIn;
        walkIn.doctorId = *doctorId;
        walkIn.clinicId = profile->clinics[0].id;
        walkIn.patientName = "زائر جديد";
        walkIn.patientPhone = "0999111222";
        walkIn.appointmentDate = clock::addDays(kWrittenOn, 30);
        walkIn.appointmentTime = "07:15";
        walkIn.status = AppointmentStatus::Confirmed;
        walkIn.walkIn = true;
        walkIn.clientRequestId = "after-the-move-1";
        walkIn.fingerprint = "after-the-move-1-print";
        const std::string stampBefore = store->workspaceStamp(*doctorId);
        const auto booked = store->bookWalkIn(walkIn, {kWrittenOn, 3});
        ASSERT_TRUE(booked.ok());
        EXPECT_TRUE(booked.value().second.created);
        EXPECT_NE(store->workspaceStamp(*doctorId), stampBefore);
        const auto again = store->bookWalkIn(walkIn, {kWrittenOn, 3});
        ASSERT_TRUE(again.ok());
        EXPECT_FALSE(again.value().second.created);
        EXPECT_EQ(again.value().first.id, booked.value().first.id);
    }
    sql::Connection reopened(db.string());
    EXPECT_EQ(sql::schemaVersion(reopened), sql::newestSchemaVersion());
    fs::remove_all(dir);
}

// Reads take connections of their own: one runs to its end while a write holds the writer, and it
// sees the database as the last committed write left it, not the write under way.
TEST(StoreFileTest, AReadRunsWhileAWriteIsUnderWayAndSeesOnlyWhatWasCommitted) {
    ASSERT_TRUE(crypto::init());
    const fs::path dir = fs::temp_directory_path() / ("kelvora-store-read-" + crypto::randomId(""));
    fs::create_directories(dir);
    {
        sql::Engine engine((dir / "kelvora.db").string());
        engine.write([](db::Database& d) {
            d.change("CREATE TABLE marks (n INTEGER)", {});
            d.change("INSERT INTO marks VALUES (1)", {});
            return true;
        });
        std::promise<void> writing;
        std::promise<int64_t> readSaw;
        auto seen = readSaw.get_future();
        std::future_status readDuringWrite = std::future_status::timeout;
        std::thread writer([&] {
            engine.write([&](db::Database& d) {
                d.change("INSERT INTO marks VALUES (2)", {});
                writing.set_value();
                readDuringWrite = seen.wait_for(std::chrono::seconds(10));
                return true;
            });
        });
        writing.get_future().wait();
        engine.read([&](db::Database& d) {
            auto rows = d.select("SELECT COUNT(*) FROM marks", {});
            readSaw.set_value(rows.step() ? rows.integer(0) : -1);
        });
        writer.join();
        EXPECT_EQ(readDuringWrite, std::future_status::ready);
        EXPECT_EQ(seen.get(), 1);
    }
    fs::remove_all(dir);
}
