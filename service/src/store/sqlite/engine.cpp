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

}  // namespace

Engine::Engine(const std::string& path) : connection_(path) {
    connection_.exec("PRAGMA journal_mode = WAL");
    connection_.exec("PRAGMA foreign_keys = ON");
    connection_.exec("PRAGMA synchronous = NORMAL");
    migrate(connection_);
    const unsigned readers = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < readers; ++i) {
        readers_.push_back(std::make_unique<Connection>(path));
        idleReaders_.push_back(readers_.back().get());
    }
}

void Engine::read(const std::function<void(db::Database&)>& work) {
    Connection* reader = nullptr;
    {
        std::unique_lock<std::mutex> lock(readersMutex_);
        readerFree_.wait(lock, [&] { return !idleReaders_.empty(); });
        reader = idleReaders_.back();
        idleReaders_.pop_back();
    }
    // The connection goes back however the read ends; a read that failed leaves no transaction open.
    struct Lent {
        Engine& engine;
        Connection* reader;
        bool open = false;
        ~Lent() {
            if (open) sqlite3_exec(reader->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            {
                std::lock_guard<std::mutex> lock(engine.readersMutex_);
                engine.idleReaders_.push_back(reader);
            }
            engine.readerFree_.notify_one();
        }
    } lent{*this, reader};
    reader->exec("BEGIN");  // the statements of one read see one state of the database
    lent.open = true;
    SqliteDatabase db(*reader);
    work(db);
    reader->exec("COMMIT");
    lent.open = false;
}

void Engine::write(const std::function<bool(db::Database&)>& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction tx(connection_);
    SqliteDatabase db(connection_);
    if (work(db)) tx.commit();
}

}  // namespace kelvora::sql
