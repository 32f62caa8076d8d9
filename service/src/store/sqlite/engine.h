#pragma once
// SQLite under the store, in WAL mode: one writing connection under a lock, every write one BEGIN
// IMMEDIATE transaction; reads on connections of their own, each read one snapshot, so that reads
// wait neither for each other nor for a write.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<Connection*> idleReaders_;
    std::mutex readersMutex_;
    std::condition_variable readerFree_;
};

}  // namespace kelvora::sql
