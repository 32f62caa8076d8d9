#pragma once
// The fresh database a test runs on: a new SQLite file, or, when the run has started a PostgreSQL
// server (KELVORA_TEST_POSTGRES names its state file, see postgres-server), a new database of its own
// on that server, dropped at the end.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kelvora::testing {

class TestDatabase {
public:
    static std::unique_ptr<TestDatabase> create(const std::filesystem::path& dir);
    virtual ~TestDatabase() = default;

    virtual std::string location() const = 0;  // what --db would name
    virtual bool isPostgres() const = 0;
    // Test-only peeks with our own fixed table names.
    virtual int64_t countRows(const std::string& table) = 0;
    virtual int schemaVersion() = 0;
};

}  // namespace kelvora::testing
