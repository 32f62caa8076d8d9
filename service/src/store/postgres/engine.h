#pragma once
// PostgreSQL under the store: a pool of connections to one database that several services may
// share. Every write runs as one serializable transaction, run again when a concurrent one wins,
// and the unique keys of the schema hold what must never be stored twice.
#include <string>

#include "store/database.h"
#include "store/postgres/pq.h"

namespace kelvora::pg {

class Engine final : public db::Engine {
public:
    // `uri` is a postgresql:// or postgres:// connection URI.
    explicit Engine(const std::string& uri, int connections = 8);

    void read(const std::function<void(db::Database&)>& work) override;
    void write(const std::function<bool(db::Database&)>& work) override;

private:
    Pool pool_;
};

}  // namespace kelvora::pg
