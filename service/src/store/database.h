#pragma once
// What the store needs of a database, and what SQLite and PostgreSQL both give: a statement run with
// bound parameters, its rows read column by column, and a unit of work run as one transaction.
// Statements are written once, with `?` for each parameter; a backend rewrites them for its
// database. The few words the two databases spell differently are in Dialect.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/types.h"

namespace kelvora::db {

// One parameter: SQL NULL, a whole number, a real number, a truth value or a text.
using Value = std::variant<std::monostate, int64_t, double, bool, std::string>;
inline Value value(int64_t v) { return v; }
inline Value value(int v) { return int64_t(v); }
inline Value value(double v) { return v; }
inline Value value(bool v) { return v; }
inline Value value(std::string_view v) { return std::string(v); }
inline Value value(const std::string& v) { return v; }
inline Value value(const char* v) { return std::string(v); }
inline Value value(std::nullopt_t) { return {}; }
inline Value value(const Value& v) { return v; }
template <class T>
Value value(const std::optional<T>& v) { return v ? value(*v) : Value(); }

// The rows of one statement, read in order: step() to the next row, then its columns by position.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool step() = 0;
    virtual int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual bool flag(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
};

// A database's own row reader (step, integer, real, flag, text, isNull) as a Cursor.
template <class Native>
class NativeCursor final : public Cursor {
public:
    template <class... Args>
    explicit NativeCursor(Args&&... args) : native_(std::forward<Args>(args)...) {}
    Native& native() { return native_; }

    bool step() override { return native_.step(); }
    int64_t integer(int column) const override { return native_.integer(column); }
    double real(int column) const override { return native_.real(column); }
    bool flag(int column) const override { return native_.flag(column); }
    std::string text(int column) const override { return native_.text(column); }
    bool isNull(int column) const override { return native_.isNull(column); }

private:
    Native native_;
};

class Rows {
public:
    explicit Rows(std::unique_ptr<Cursor> cursor) : c_(std::move(cursor)) {}

    bool step() { return c_->step(); }
    int64_t integer(int column) const { return c_->integer(column); }
    double real(int column) const { return c_->real(column); }
    bool flag(int column) const { return c_->flag(column); }
    std::string text(int column) const { return c_->text(column); }
    bool isNull(int column) const { return c_->isNull(column); }
    std::optional<std::string> optionalText(int column) const {
        return isNull(column) ? std::nullopt : std::optional<std::string>(text(column));
    }
    std::optional<double> optionalReal(int column) const {
        return isNull(column) ? std::nullopt : std::optional<double>(real(column));
    }
    std::optional<int> optionalInt(int column) const {
        return isNull(column) ? std::nullopt : std::optional<int>(int(integer(column)));
    }
    std::optional<int64_t> optionalInteger(int column) const {
        return isNull(column) ? std::nullopt : std::optional<int64_t>(integer(column));
    }

private:
    std::unique_ptr<Cursor> c_;
};

// The words of a statement that each database spells its own way.
struct Dialect {
    const char* byteOrder;      // after an ORDER BY term: compare texts byte by byte
    const char* caseBlindLike;  // LIKE that ignores the case of Latin letters
};

// One connection inside a unit of work.
class Database {
public:
    virtual ~Database() = default;
    virtual const Dialect& dialect() const = 0;
    // A statement that returns rows (SELECT, or a write with RETURNING).
    virtual Rows select(std::string_view sqlText, const std::vector<Value>& params) = 0;
    // A statement that returns none; answers the number of rows it changed.
    virtual int64_t change(std::string_view sqlText, const std::vector<Value>& params) = 0;

    template <class... Args>
    Rows query(std::string_view sqlText, const Args&... args) {
        return select(sqlText, std::vector<Value>{value(args)...});
    }
    template <class... Args>
    int64_t run(std::string_view sqlText, const Args&... args) {
        return change(sqlText, std::vector<Value>{value(args)...});
    }
};

// A database the store reads and writes in units of work. A read sees one consistent state; a
// write is one transaction, kept when `work` answers true and rolled back otherwise. A backend
// may run a write's work more than once (when a concurrent transaction wins): the work starts
// from nothing each time.
class Engine {
public:
    virtual ~Engine() = default;
    virtual void read(const std::function<void(Database&)>& work) = 0;
    virtual void write(const std::function<bool(Database&)>& work) = 0;
};

// `?` placeholders rewritten as $1, $2, ... (outside quoted texts and names).
std::string numberedPlaceholders(std::string_view sqlText);

template <class T>
bool refused(const Result<T>& r) { return !r.ok(); }
template <class T>
bool refused(const T&) { return false; }

}  // namespace kelvora::db
