#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with bound parameters only.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvora::sql {

class Error : public std::runtime_error {
public:
    Error(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    bool isConstraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

private:
    int code_;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const char* sqlText);  // fixed statements only (pragmas, schema)
    int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& db, std::string_view sqlText);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, int64_t(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, bool value) { return bind(index, int64_t(value ? 1 : 0)); }
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::nullopt_t);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bind(int index, const std::optional<int>& value);
    Statement& bind(int index, const std::optional<int64_t>& value);

    template <class... Args>
    Statement& with(const Args&... args) {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    bool step();  // true while a row is available
    void run();   // steps a statement that returns no rows

    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string text(int column) const;
    bool flag(int column) const { return integer(column) != 0; }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN ... COMMIT, rolled back unless committed. Immediate takes the database's write lock at
// once; deferred (reads) takes a snapshot at its first statement.
class Transaction {
public:
    enum class Begin { Immediate, Deferred };
    explicit Transaction(Connection& db, Begin begin = Begin::Immediate);
    ~Transaction();
    void commit();

private:
    Connection& db_;
    bool done_ = false;
};

}  // namespace kelvora::sql
