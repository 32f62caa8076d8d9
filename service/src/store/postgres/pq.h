#pragma once
// A thin layer over libpq: connections, parameters sent as text (never spliced into SQL), a row
// cursor with the same readers as the SQLite statement, a small pool, and transactions that are
// run again when PostgreSQL reports that a concurrent one won. The store reaches it through
// store/postgres/engine.h.
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/pool.h"

namespace kelvora::pg {

class Error : public std::runtime_error {
public:
    Error(const std::string& what, std::string state, std::string constraint = {})
        : std::runtime_error(what), state_(std::move(state)), constraint_(std::move(constraint)) {}
    const std::string& state() const { return state_; }           // the SQLSTATE, e.g. 23505
    const std::string& constraint() const { return constraint_; }  // the violated constraint, if any
    bool isUniqueViolation() const { return state_ == "23505"; }
    // Serialization failures and deadlocks: the transaction lost to a concurrent one and may run again.
    bool isConflict() const { return state_ == "40001" || state_ == "40P01"; }

private:
    std::string state_;
    std::string constraint_;
};

// One parameter in PostgreSQL's text form, or SQL NULL.
using Param = std::optional<std::string>;
Param param(int64_t value);
inline Param param(int value) { return param(int64_t(value)); }
Param param(double value);
Param param(bool value);
Param param(std::string_view value);
inline Param param(const std::string& value) { return param(std::string_view(value)); }
inline Param param(const char* value) { return param(std::string_view(value)); }
inline Param param(std::nullopt_t) { return std::nullopt; }
Param param(const std::optional<std::string>& value);
Param param(const std::optional<double>& value);
Param param(const std::optional<int>& value);
Param param(const std::optional<int64_t>& value);

// The rows of one answer, read like a SQLite statement: step() to the next row, then its columns.
class Rows {
public:
    explicit Rows(PGresult* result) : result_(result, PQclear) {}

    bool step() { return ++row_ < PQntuples(result_.get()); }
    int size() const { return PQntuples(result_.get()); }
    int64_t affected() const;  // rows changed by an INSERT, UPDATE or DELETE

    int64_t integer(int column) const;
    double real(int column) const;
    bool flag(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const { return PQgetisnull(result_.get(), row_, column) != 0; }

private:
    const char* raw(int column) const { return PQgetvalue(result_.get(), row_, column); }

    std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
    int row_ = -1;
};

class Connection {
public:
    explicit Connection(const std::string& uri);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sqlText);  // fixed statements only (transaction control, schema)
    Rows run(std::string_view sqlText, const std::vector<Param>& params);
    template <class... Args>
    Rows query(std::string_view sqlText, const Args&... args) {
        return run(sqlText, std::vector<Param>{param(args)...});
    }
    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
    void reset() { PQreset(conn_); }

private:
    Rows check(PGresult* result);

    PGconn* conn_ = nullptr;
};

// The connections the service's request threads share.
using Pool = db::Pool<Connection>;

enum class Access { Write, Snapshot };

void rollbackQuietly(Connection& c);

// Runs `work` in one transaction: a write serializable, a read on one snapshot; kept when `work`
// answers true, rolled back otherwise. When a concurrent transaction wins (serialization failure,
// deadlock, or the unique key it inserted first), the work runs again from the start and then
// sees that transaction's rows, so a read-then-write decision is never taken on stale rows.
void transact(Connection& c, Access access, const std::function<bool(Connection&)>& work);

}  // namespace kelvora::pg
