#include "test_database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "domain/crypto.h"
#include "store/sqlite/migrations.h"
#ifdef KELVORA_WITH_POSTGRES
#include "store/postgres/migrations.h"
#include "store/postgres/pq.h"
#endif

namespace kelvora::testing {
namespace {

class SqliteTestDatabase final : public TestDatabase {
public:
    explicit SqliteTestDatabase(const std::filesystem::path& dir) : path_((dir / "test.db").string()) {}
    std::string location() const override { return path_; }
    bool isPostgres() const override { return false; }

    int64_t countRows(const std::string& table) override {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        int64_t n = -1;
        if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }

    int schemaVersion() override {
        sql::Connection db(path_);
        return sql::schemaVersion(db);
    }

private:
    std::string path_;
};

#ifdef KELVORA_WITH_POSTGRES
class PostgresTestDatabase final : public TestDatabase {
public:
    explicit PostgresTestDatabase(const std::string& socketDir)
        : server_("postgresql:///postgres?host=" + socketDir + "&user=kelvora"),
          name_("kelvora_test_" + crypto::randomId("").substr(0, 16)),
          location_("postgresql:///" + name_ + "?host=" + socketDir + "&user=kelvora") {
        pg::Connection(server_).exec(("CREATE DATABASE " + name_).c_str());
    }
    ~PostgresTestDatabase() override {
        try {
            // FORCE: a test that failed half way may still hold a connection.
            pg::Connection(server_).exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
        } catch (...) {
        }
    }
    std::string location() const override { return location_; }
    bool isPostgres() const override { return true; }

    int64_t countRows(const std::string& table) override {
        pg::Connection db(location_);
        pg::Rows q = db.query("SELECT COUNT(*) FROM " + table);
        return q.step() ? q.integer(0) : -1;
    }

    int schemaVersion() override {
        pg::Connection db(location_);
        return pg::schemaVersion(db);
    }

private:
    std::string server_, name_, location_;
};
#endif

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::create(const std::filesystem::path& dir) {
    const char* state = std::getenv("KELVORA_TEST_POSTGRES");
    if (!state || !*state) return std::make_unique<SqliteTestDatabase>(dir);
#ifdef KELVORA_WITH_POSTGRES
    std::string socketDir;
    std::getline(std::ifstream(state), socketDir);
    if (socketDir.empty()) throw std::runtime_error(std::string("no PostgreSQL test server is running (") + state + ")");
    return std::make_unique<PostgresTestDatabase>(socketDir);
#else
    throw std::runtime_error("KELVORA_TEST_POSTGRES is set, but this build has no PostgreSQL store");
#endif
}

}  // namespace kelvora::testing
