#include "store/sqlite/engine.h"

#include "store/sqlite/migrations.h"

namespace kelvora::sql {

namespace {

const db::Dialect kDialect{"", "LIKE"};  // BINARY is SQLite's own order; its LIKE ignores Latin case

// The statement prepared and its parameters bound, ready to step.
std::unique_ptr<db::NativeCursor<Statement>> prepared(Connection& c, std::string_view sqlText,
                                                      const std::vector<db::Value>& params) {
    auto q = std::make_unique<db::NativeCursor<Statement>>(c, sqlText);
    int i = 1;
    for (const auto& p : params) {
        std::visit([&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) q->native().bind(i, std::nullopt);
            else q->native().bind(i, v);
        }, p);
        ++i;
    }
    return q;
}

class SqliteDatabase final : public db::Database {
public:
    explicit SqliteDatabase(Connection& c) : c_(c) {}
    const db::Dialect& dialect() const override { return kDialect; }
    db::Rows select(std::string_view sqlText, const std::vector<db::Value>& params) override {
        return db::Rows(prepared(c_, sqlText, params));
    }
    int64_t change(std::string_view sqlText, const std::vector<db::Value>& params) override {
        prepared(c_, sqlText, params)->native().run();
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
