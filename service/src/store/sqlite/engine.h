#pragma once
// SQLite under the store: one connection in WAL mode with foreign keys on, shared under a lock;
// every write one BEGIN IMMEDIATE transaction.
#include <mutex>
#include <string>

#include "store/database.h"
#include "store/sqlite/sql.h"

namespace kelvora::sql {

class Engine final : public db::Engine {
public:
    explicit Engine(const std::string& path);

    void read(const std::function<void(db::Database&)>& work) override;
    void write(const std::function<bool(db::Database&)>& work) override;

private:
    Connection connection_;
    std::mutex mutex_;
};

}  // namespace kelvora::sql
