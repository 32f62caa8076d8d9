#include "store/postgres/engine.h"

#include "store/postgres/migrations.h"

namespace kelvora::pg {

namespace {

const db::Dialect kDialect{" COLLATE \"C\"", "ILIKE"};

std::vector<Param> params(const std::vector<db::Value>& values) {
    std::vector<Param> out;
    out.reserve(values.size());
    for (const auto& v : values)
        out.push_back(std::visit([](const auto& x) -> Param {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) return std::nullopt;
            else return param(x);
        }, v));
    return out;
}

class PostgresDatabase final : public db::Database {
public:
    explicit PostgresDatabase(Connection& c) : c_(c) {}
    const db::Dialect& dialect() const override { return kDialect; }
    db::Rows select(std::string_view sqlText, const std::vector<db::Value>& values) override {
        return db::Rows(std::make_unique<db::NativeCursor<Rows>>(c_.run(db::numberedPlaceholders(sqlText), params(values))));
    }
    int64_t change(std::string_view sqlText, const std::vector<db::Value>& values) override {
        return c_.run(db::numberedPlaceholders(sqlText), params(values)).affected();
    }

private:
    Connection& c_;
};

}  // namespace

Engine::Engine(const std::string& uri, int connections)
    : pool_([uri] { return std::make_unique<Connection>(uri); }, connections,
            [](Connection& c) {
                if (c.broken()) c.reset();  // the server restarted or the connection dropped
            }) {
    auto c = pool_.acquire();
    migrate(*c);
}

void Engine::read(const std::function<void(db::Database&)>& work) {
    auto c = pool_.acquire();
    transact(*c, Access::Snapshot, [&](Connection& conn) {
        PostgresDatabase db(conn);
        work(db);
        return true;
    });
}

void Engine::write(const std::function<bool(db::Database&)>& work) {
    auto c = pool_.acquire();
    transact(*c, Access::Write, [&](Connection& conn) {
        PostgresDatabase db(conn);
        return work(db);
    });
}

}  // namespace kelvora::pg
