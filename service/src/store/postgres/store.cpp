#include "store/postgres/store.h"

#include "store/postgres/migrations.h"

namespace kelvora {

PostgresStore::PostgresStore(const std::string& uri, int connections) : pool_(uri, connections) {
    auto c = pool_.acquire();
    pg::migrate(*c);
}

}  // namespace kelvora
