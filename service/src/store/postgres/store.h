#pragma once
// The PostgreSQL store: a pool of connections to one database that several services may share.
// Every write runs as one serializable transaction, run again when a concurrent one wins, and the
// unique keys of the schema hold what must never be stored twice.
#include <string>

#include "store/postgres/pq.h"
#include "store/store.h"

namespace kelvora {

class PostgresStore final : public Store {
public:
    // `uri` is a postgresql:// or postgres:// connection URI.
    explicit PostgresStore(const std::string& uri, int connections = 8);

#include "store/overrides.inc"

private:
    // One serializable transaction (a write) or one snapshot (a read of several statements).
    template <class Work>
    auto write(Work&& work) {
        auto c = pool_.acquire();
        return pg::transact(*c, pg::Access::Write, work);
    }
    template <class Work>
    auto snapshot(Work&& work) {
        auto c = pool_.acquire();
        return pg::transact(*c, pg::Access::Snapshot, work);
    }

    std::optional<User> userById(pg::Connection& db, int64_t id);
    std::optional<User> userByUid(pg::Connection& db, const std::string& uid);
    Result<User> insertUser(pg::Connection& db, const NewAccount& account);
    std::optional<DoctorProfile> loadDoctor(pg::Connection& db, int64_t doctorId);
    std::optional<Appointment> loadAppointment(pg::Connection& db, int64_t id);
    bool slotTaken(pg::Connection& db, int64_t doctorId, const std::string& date, const std::string& time, int64_t exceptId);
    int64_t insertAppointment(pg::Connection& db, const NewAppointment& booking);
    void touchWorkspace(pg::Connection& db, int64_t doctorId);  // inside the write's transaction
    // Within a write's transaction: whether a newer change of the record than `change` was applied
    // (domain/replay.h), and the record of `change` once it is applied.
    bool newerChangeApplied(pg::Connection& db, int64_t doctorId, const std::string& record, const ChangeMark& change);
    void keepAppliedChange(pg::Connection& db, int64_t doctorId, const std::string& record, const ChangeMark& change);
    std::optional<Chat> loadChat(pg::Connection& db, int64_t chatId, int64_t* doctorId = nullptr);
    std::optional<SecretaryItem> loadSecretary(pg::Connection& db, int64_t doctorId, const std::string& userUid,
                                               int64_t* linkId);

    pg::Pool pool_;
};

}  // namespace kelvora
