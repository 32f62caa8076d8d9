#include "store/sqlite/engine.h"

#include <algorithm>
#include <thread>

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

// The connection that writes, in WAL mode (kept by the file), with the schema brought up to date.
std::unique_ptr<Connection> openWriter(const std::string& path) {
    auto c = std::make_unique<Connection>(path);
    c->exec("PRAGMA journal_mode = WAL");
    c->exec("PRAGMA foreign_keys = ON");
    c->exec("PRAGMA synchronous = NORMAL");
    migrate(*c);
    return c;
}

}  // namespace

Engine::Engine(const std::string& path)
    : writer_(openWriter(path)),
      readers_([path] { return std::make_unique<Connection>(path); },
               int(std::max(2u, std::thread::hardware_concurrency()))) {}

void Engine::read(const std::function<void(db::Database&)>& work) {
    auto reader = readers_.acquire();
    // The statements of one read see one state of the database; a read that fails ends its transaction.
    Transaction tx(*reader, Transaction::Begin::Deferred);
    SqliteDatabase db(*reader);
    work(db);
    tx.commit();
}

void Engine::write(const std::function<bool(db::Database&)>& work) {
    std::lock_guard<std::mutex> lock(writing_);
    Transaction tx(*writer_);
    SqliteDatabase db(*writer_);
    if (work(db)) tx.commit();
}

}  // namespace kelvora::sql
