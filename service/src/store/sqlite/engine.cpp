#include "store/sqlite/engine.h"

#include "store/sqlite/migrations.h"

namespace kelvora::sql {

namespace {

const db::Dialect kDialect{"", "LIKE"};  // BINARY is SQLite's own order; its LIKE ignores Latin case

class StatementCursor final : public db::Cursor {
public:
    StatementCursor(Connection& c, std::string_view sqlText, const std::vector<db::Value>& params) : q_(c, sqlText) {
        int i = 1;
        for (const auto& p : params) {
            std::visit([&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) q_.bind(i, std::nullopt);
                else q_.bind(i, v);
            }, p);
            ++i;
        }
    }
    bool step() override { return q_.step(); }
    int64_t integer(int column) const override { return q_.integer(column); }
    double real(int column) const override { return q_.real(column); }
    bool flag(int column) const override { return q_.flag(column); }
    std::string text(int column) const override { return q_.text(column); }
    bool isNull(int column) const override { return q_.isNull(column); }
    void run() { q_.run(); }

private:
    Statement q_;
};

class SqliteDatabase final : public db::Database {
public:
    explicit SqliteDatabase(Connection& c) : c_(c) {}
    const db::Dialect& dialect() const override { return kDialect; }
    db::Rows select(std::string_view sqlText, std::vector<db::Value> params) override {
        return db::Rows(std::make_unique<StatementCursor>(c_, sqlText, params));
    }
    int64_t change(std::string_view sqlText, std::vector<db::Value> params) override {
        StatementCursor(c_, sqlText, params).run();
        return c_.changes();
    }

private:
    Connection& c_;
};

}  // namespace

Engine::Engine(const std::string& path) : connection_(path) {
    connection_.exec("PRAGMA journal_mode = WAL");
    connection_.exec("PRAGMA foreign_keys = ON");
    connection_.exec("PRAGMA synchronous = NORMAL");
    migrate(connection_);
}

void Engine::read(const std::function<void(db::Database&)>& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    SqliteDatabase db(connection_);
    work(db);
}

void Engine::write(const std::function<bool(db::Database&)>& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(connection_);
    SqliteDatabase db(connection_);
    if (work(db)) tx.commit();
}

}  // namespace kelvora::sql
