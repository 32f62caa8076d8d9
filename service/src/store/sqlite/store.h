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

    void saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) override;
    std::optional<User> consumeTicket(const std::string& digest, int64_t now) override;
    void saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) override;
    std::optional<Caller> callerForSession(const std::string& digest, int64_t now) override;

    Page<Specialty> specialties(int page, int limit) override;
    Page<DoctorListItem> doctors(int page, int limit) override;

    Workspace workspace(const Caller& caller, const std::string& today, const std::string& windowStart) override;
    std::optional<DoctorProfile> doctorProfile(int64_t doctorId) override;

    Result<Appointment> setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                             const std::string& note) override;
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
    std::optional<User> userById(int64_t id);
    std::optional<User> userByUid(const std::string& uid);
    Result<User> insertUser(const NewAccount& account);
    std::optional<DoctorProfile> loadDoctor(int64_t doctorId);
    std::optional<Appointment> loadAppointment(int64_t id);
    bool slotTaken(int64_t doctorId, const std::string& date, const std::string& time, int64_t exceptId);
    int64_t insertAppointment(const NewAppointment& booking);
    std::optional<Chat> loadChat(int64_t chatId, int64_t* doctorId = nullptr);
    std::optional<SecretaryItem> loadSecretary(int64_t doctorId, const std::string& userUid, int64_t* linkId);

    sql::Connection db_;
    std::mutex mutex_;
};

}  // namespace kelvora
