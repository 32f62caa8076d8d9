#include "store/postgres/pq.h"

#include <charconv>
#include <chrono>
#include <random>
#include <thread>

namespace kelvora::pg {
namespace {

template <class N>
N parseNumber(const char* text, const char* what) {
    N value{};
    const char* end = text + std::char_traits<char>::length(text);
    const auto [p, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || p != end) throw Error(std::string("unexpected ") + what + " in the database: " + text, "");
    return value;
}

std::string field(const PGresult* result, int code) {
    const char* v = PQresultErrorField(result, code);
    return v ? v : "";
}

}  // namespace

Param param(int64_t value) { return std::to_string(value); }

Param param(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

Param param(bool value) { return std::string(value ? "t" : "f"); }
Param param(std::string_view value) { return std::string(value); }
Param param(const std::optional<std::string>& value) { return value ? param(*value) : std::nullopt; }
Param param(const std::optional<double>& value) { return value ? param(*value) : std::nullopt; }
Param param(const std::optional<int>& value) { return value ? param(int64_t(*value)) : std::nullopt; }
Param param(const std::optional<int64_t>& value) { return value ? param(*value) : std::nullopt; }

int64_t Rows::affected() const {
    const char* n = PQcmdTuples(result_.get());
    return (n && *n) ? parseNumber<int64_t>(n, "row count") : 0;
}

int64_t Rows::integer(int column) const { return isNull(column) ? 0 : parseNumber<int64_t>(raw(column), "number"); }
double Rows::real(int column) const { return isNull(column) ? 0 : parseNumber<double>(raw(column), "number"); }
bool Rows::flag(int column) const { return raw(column)[0] == 't'; }

std::string Rows::text(int column) const {
    return std::string(raw(column), size_t(PQgetlength(result_.get(), row_, column)));
}

Connection::Connection(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // libpq's message names the server and the reason; it never repeats a password.
        std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        throw Error("cannot connect to the PostgreSQL database: " + message, "08001");
    }
    // The server's notices (a table already there, ...) are not for the clinic's console.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    exec("SET client_encoding = 'UTF8'");
    // Dates and times travel as text this service formats itself; the session's own settings
    // must not change what a query means.
    exec("SET TIME ZONE 'UTC'");
}

Connection::~Connection() { PQfinish(conn_); }

Rows Connection::check(PGresult* result) {
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Rows(result);
    const std::string state = result ? field(result, PG_DIAG_SQLSTATE) : "08006";
    const std::string constraint = result ? field(result, PG_DIAG_CONSTRAINT_NAME) : "";
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    PQclear(result);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw Error(message, state, constraint);
}

void Connection::exec(const char* sqlText) { check(PQexec(conn_, sqlText)); }

Rows Connection::run(std::string_view sqlText, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    const std::string text(sqlText);
    return check(PQexecParams(conn_, text.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
}

void rollbackQuietly(Connection& c) {
    try {
        c.exec("ROLLBACK");
    } catch (...) {
    }
}

namespace {

constexpr int kAttempts = 8;

void begin(Connection& c, Access access) {
    c.exec(access == Access::Write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                   : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void pauseBeforeRetry(int attempt) {
    // A short random pause, growing with each attempt, so that two losers do not collide again.
    thread_local std::minstd_rand random(std::random_device{}());
    const int ceiling = 2 << std::min(attempt, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + int(random() % unsigned(ceiling))));
}

}  // namespace

void transact(Connection& c, Access access, const std::function<bool(Connection&)>& work) {
    for (int attempt = 1;; ++attempt) {
        begin(c, access);
        try {
            if (work(c)) c.exec("COMMIT");
            else rollbackQuietly(c);
            return;
        } catch (const Error& e) {
            rollbackQuietly(c);
            if (!(e.isConflict() || e.isUniqueViolation()) || attempt >= kAttempts) throw;
            pauseBeforeRetry(attempt);
        } catch (...) {
            rollbackQuietly(c);
            throw;
        }
    }
}

}  // namespace kelvora::pg
