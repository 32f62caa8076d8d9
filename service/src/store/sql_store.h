#pragma once
// The store: every operation written once over the database of an Engine (SQLite or PostgreSQL).
// Each operation is one unit of work: it looks up what a decision needs, asks the domain's rules,
// and writes; a refusal rolls back whatever it wrote.
#include <memory>
#include <optional>
#include <string>

#include "store/database.h"
#include "domain/store.h"

namespace kelvora {

class SqlStore final : public Store {
public:
    explicit SqlStore(std::unique_ptr<db::Engine> engine) : engine_(std::move(engine)) {}

    std::optional<User> findUserByLogin(const std::string& emailKey, const std::string& phoneDigits) override;
    std::optional<User> findUserByUid(const std::string& uid) override;
    std::optional<int64_t> doctorIdForUser(const std::string& uid) override;
    Result<User> createAccount(const NewAccount& account) override;
    Result<User> createDoctorAccount(const NewAccount& account, const NewDoctor& doctor) override;
    Result<User> createSecretaryAccount(const NewAccount& account, int64_t doctorId) override;
    Result<Done> setDisabled(const std::string& uid, bool disabled) override;
    Result<int> endSessions(const std::string& uid) override;
    Result<Done> setPublication(const std::string& doctorUid, PublicationStatus status) override;
    Result<Specialty> createSpecialty(const std::string& name) override;
    std::vector<SpecialtyUse> specialtyUses() override;
    Result<Specialty> renameSpecialty(int64_t id, const std::string& name) override;
    Result<Done> removeSpecialty(int64_t id) override;

    void saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) override;
    std::optional<User> consumeTicket(const std::string& digest, int64_t now) override;
    void saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) override;
    std::optional<Caller> callerForSession(const std::string& digest, int64_t now) override;
    void endSession(const std::string& digest) override;

    Page<Specialty> specialties(int page, int limit) override;
    Page<DoctorListItem> doctors(int page, int limit) override;

    Workspace workspace(const Caller& caller, const std::string& today, const std::string& windowStart,
                        const std::string& windowEnd) override;
    std::optional<DoctorProfile> doctorProfile(int64_t doctorId) override;
    std::string workspaceStamp(int64_t doctorId) override;

    Result<Appointment> setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                             const std::string& note, const std::optional<ChangeMark>& change) override;
    std::optional<int64_t> appointmentForRequest(int64_t doctorId, const std::string& clientRequestId) override;
    Result<std::pair<Appointment, Created>> bookWalkIn(const NewAppointment& booking, const WalkInLimits& limits) override;
    Result<Appointment> createAppointment(const NewAppointment& booking) override;
    std::vector<Suggestion> patientSuggestions(int64_t doctorId, const std::string& nameQuery,
                                               const std::string& digitsQuery, int limit) override;
    std::vector<Appointment> appointmentsBetween(int64_t doctorId, const std::string& from, const std::string& to) override;

    Result<DoctorProfile> updateDoctorProfile(int64_t doctorId, const ProfileChange& change) override;

    std::vector<SecretaryItem> secretaries(int64_t doctorId, SecretaryStatus status) override;
    Result<SecretaryItem> approveSecretary(int64_t doctorId, const std::string& userUid) override;
    Result<SecretaryItem> removeSecretary(int64_t doctorId, const std::string& userUid) override;

    std::vector<Chat> chats(int64_t doctorId) override;
    Result<std::pair<Chat, Created>> openPatientChat(int64_t doctorId, const std::string& patientUid) override;
    std::pair<Chat, Created> openSupportChat(int64_t doctorId) override;
    Result<std::vector<Message>> messages(int64_t doctorId, int64_t chatId, int limit) override;
    Result<std::pair<Message, Created>> postMessage(const MessagePost& post) override;

private:
    using Database = db::Database;

    // One unit of work that only reads, and one that writes (kept unless it answers a refusal).
    template <class Work>
    auto read(Work&& work) {
        std::optional<decltype(work(std::declval<Database&>()))> out;
        engine_->read([&](Database& db) { out.emplace(work(db)); });
        return std::move(*out);
    }
    template <class Work>
    auto write(Work&& work) {
        using Out = decltype(work(std::declval<Database&>()));
        if constexpr (std::is_void_v<Out>) {
            engine_->write([&](Database& db) {
                work(db);
                return true;
            });
        } else {
            std::optional<Out> out;
            engine_->write([&](Database& db) {
                out.emplace(work(db));
                return !db::refused(*out);
            });
            return std::move(*out);
        }
    }

    static std::optional<User> userById(Database& db, int64_t id);
    static std::optional<User> userByUid(Database& db, const std::string& uid);
    static Result<User> insertUser(Database& db, const NewAccount& account);
    static std::optional<DoctorProfile> loadDoctor(Database& db, int64_t doctorId);
    static std::optional<Appointment> loadAppointment(Database& db, int64_t id);
    static int64_t insertAppointment(Database& db, const NewAppointment& booking);
    static void touchWorkspace(Database& db, int64_t doctorId);  // inside the write's unit of work
    // Within a write: whether a newer change of the record than `change` was applied
    // (domain/replay.h), and the record of `change` once it is applied.
    static bool newerChangeApplied(Database& db, int64_t doctorId, const std::string& record, const ChangeMark& change);
    static void keepAppliedChange(Database& db, int64_t doctorId, const std::string& record, const ChangeMark& change);
    static std::optional<Chat> loadChat(Database& db, int64_t chatId, int64_t* doctorId = nullptr);
    static std::optional<SecretaryItem> loadSecretary(Database& db, int64_t doctorId, const std::string& userUid,
                                                      int64_t* linkId);

    std::unique_ptr<db::Engine> engine_;
};

}  // namespace kelvora
