#pragma once
// SQLite under the store, in WAL mode: one writing connection under a lock, every write one BEGIN
// IMMEDIATE transaction; reads on connections of their own, each read one snapshot, so that reads
// wait neither for each other nor for a write.
#include <memory>
#include <mutex>
#include <string>

#include "store/database.h"
#include "store/pool.h"
#include "store/sqlite/sql.h"

namespace kelvora::sql {

class Engine final : public db::Engine {
public:
    explicit Engine(const std::string& path);

    void read(const std::function<void(db::Database&)>& work) override;
    void write(const std::function<bool(db::Database&)>& work) override;

private:
    std::unique_ptr<Connection> writer_;  // opened and brought to the newest schema before any reader
    std::mutex writing_;
    db::Pool<Connection> readers_;
};

}  // namespace kelvora::sql
