#pragma once
// The SQLite store: one connection in WAL mode with foreign keys on, shared under a lock.
#include <mutex>
#include <string>

#include "store/sqlite/sql.h"
#include "store/store.h"

namespace kelvora {

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path);

#include "store/overrides.inc"

private:
    std::optional<User> userById(int64_t id);
    std::optional<User> userByUid(const std::string& uid);
    Result<User> insertUser(const NewAccount& account);
    std::optional<DoctorProfile> loadDoctor(int64_t doctorId);
    std::optional<Appointment> loadAppointment(int64_t id);
    bool slotTaken(int64_t doctorId, const std::string& date, const std::string& time, int64_t exceptId);
    int64_t insertAppointment(const NewAppointment& booking);
    void touchWorkspace(int64_t doctorId);  // inside the write's transaction
    // Within a write's transaction: whether a newer change of the record than `change` was applied
    // (domain/replay.h), and the record of `change` once it is applied.
    bool newerChangeApplied(int64_t doctorId, const std::string& record, const ChangeMark& change);
    void keepAppliedChange(int64_t doctorId, const std::string& record, const ChangeMark& change);
    std::optional<Chat> loadChat(int64_t chatId, int64_t* doctorId = nullptr);
    std::optional<SecretaryItem> loadSecretary(int64_t doctorId, const std::string& userUid, int64_t* linkId);

    sql::Connection db_;
    std::mutex mutex_;
};

}  // namespace kelvora
