#pragma once
// What the service needs of its records: one call per thing a handler does. Its sections are the
// areas of the store, implemented once for every database in store/<section>.cpp
// (store/sql_store.h). Inputs arrive checked by the handlers; the store looks up what a decision
// needs, asks the domain's rules (domain/appointments.h, chats.h, ...), keeps each operation one
// transaction, and answers refusals as values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/types.h"

namespace kelvora {

class Store {
public:
    virtual ~Store() = default;

    // accounts: sign-in lookups, registration, admin switches, specialties.
    virtual std::optional<User> findUserByLogin(const std::string& emailKey, const std::string& phoneDigits) = 0;
    virtual std::optional<User> findUserByUid(const std::string& uid) = 0;
    virtual std::optional<int64_t> doctorIdForUser(const std::string& uid) = 0;
    virtual Result<User> createAccount(const NewAccount& account) = 0;  // patients, support staff
    virtual Result<User> createDoctorAccount(const NewAccount& account, const NewDoctor& doctor) = 0;
    virtual Result<User> createSecretaryAccount(const NewAccount& account, int64_t doctorId) = 0;
    virtual Result<Done> setDisabled(const std::string& uid, bool disabled) = 0;
    virtual Result<int> endSessions(const std::string& uid) = 0;
    virtual Result<Done> setPublication(const std::string& doctorUid, PublicationStatus status) = 0;
    virtual Result<Specialty> createSpecialty(const std::string& name) = 0;
    // The admin's list of specialties (by name) with the doctors naming each; a rename, refused
    // (ValueInUse) when another specialty has the name; a removal, refused (ValueInUse) while a
    // doctor names it.
    virtual std::vector<SpecialtyUse> specialtyUses() = 0;
    virtual Result<Specialty> renameSpecialty(int64_t id, const std::string& name) = 0;
    virtual Result<Done> removeSpecialty(int64_t id) = 0;

    // sessions: one-time login tickets and sessions, both held only as digests.
    virtual void saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) = 0;
    virtual std::optional<User> consumeTicket(const std::string& digest, int64_t now) = 0;
    virtual void saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) = 0;
    virtual std::optional<Caller> callerForSession(const std::string& digest, int64_t now) = 0;
    virtual void endSession(const std::string& digest) = 0;  // nothing when there is none

    // directory: the public lists registration reads.
    virtual Page<Specialty> specialties(int page, int limit) = 0;
    virtual Page<DoctorListItem> doctors(int page, int limit) = 0;

    // workspace: the signed-in desk's snapshot; its appointments dated windowStart to windowEnd.
    virtual Workspace workspace(const Caller& caller, const std::string& today, const std::string& windowStart,
                                const std::string& windowEnd) = 0;
    virtual std::optional<DoctorProfile> doctorProfile(int64_t doctorId) = 0;
    // A random text renewed, in the same transaction, by every write that changes what the doctor's
    // Workspace shows (appointments, profile, clinics, templates, publication, team); empty for an
    // unknown doctor. Random rather than counted, so that a database restored from a backup or
    // made anew never hands out a value an earlier answer was tagged with.
    virtual std::string workspaceStamp(int64_t doctorId) = 0;

    // appointments: status changes, walk-ins, visitor suggestions, the export range.
    virtual Result<Appointment> setAppointmentStatus(int64_t doctorId, int64_t appointmentId, AppointmentStatus status,
                                                     const std::string& note,
                                                     const std::optional<ChangeMark>& change) = 0;
    virtual std::optional<int64_t> appointmentForRequest(int64_t doctorId, const std::string& clientRequestId) = 0;
    virtual Result<std::pair<Appointment, Created>> bookWalkIn(const NewAppointment& booking, const WalkInLimits& limits) = 0;
    virtual Result<Appointment> createAppointment(const NewAppointment& booking) = 0;  // bookings made elsewhere (seed)
    virtual std::vector<Suggestion> patientSuggestions(int64_t doctorId, const std::string& nameQuery,
                                                       const std::string& digitsQuery, int limit) = 0;
    virtual std::vector<Appointment> appointmentsBetween(int64_t doctorId, const std::string& from, const std::string& to) = 0;

    // practice: the doctor's profile, clinics and weekly templates.
    virtual Result<DoctorProfile> updateDoctorProfile(int64_t doctorId, const ProfileChange& change) = 0;

    // team: a doctor's secretaries.
    virtual std::vector<SecretaryItem> secretaries(int64_t doctorId, SecretaryStatus status) = 0;
    virtual Result<SecretaryItem> approveSecretary(int64_t doctorId, const std::string& userUid) = 0;
    virtual Result<SecretaryItem> removeSecretary(int64_t doctorId, const std::string& userUid) = 0;

    // chats: the desk's chats and their messages.
    virtual std::vector<Chat> chats(int64_t doctorId) = 0;
    virtual Result<std::pair<Chat, Created>> openPatientChat(int64_t doctorId, const std::string& patientUid) = 0;
    virtual std::pair<Chat, Created> openSupportChat(int64_t doctorId) = 0;
    virtual Result<std::vector<Message>> messages(int64_t doctorId, int64_t chatId, int limit) = 0;
    virtual Result<std::pair<Message, Created>> postMessage(const MessagePost& post) = 0;
};

}  // namespace kelvora
