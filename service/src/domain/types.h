#pragma once
// Records and refusals shared by the HTTP layer, the domain rules and every store.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/errors.h"
#include "domain/replay.h"
#include "domain/vocabulary.h"

namespace kelvora {

using Json = nlohmann::json;

// A refusal is an answer, not an exception: stores and handlers return it as a value.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Refusal refusal) : v_(std::move(refusal)) {}
    bool ok() const { return v_.index() == 0; }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const Refusal& refusal() const { return std::get<1>(v_); }

private:
    std::variant<T, Refusal> v_;
};

struct Done {};

struct User {
    int64_t id = 0;
    std::string uid;
    Role role = Role::Patient;
    std::string name;
    std::string email;
    std::string phone;
    std::string passwordHash;
    bool disabled = false;
};

// Who is calling and for which doctor they work; doctorId 0 means no usable link.
struct Caller {
    User user;
    int64_t doctorId = 0;
    std::string doctorUid;
    std::string doctorName;
    std::string desk;  // the session's desk (domain/replay.h); empty outside a request
};

struct Specialty {
    int64_t id = 0;
    std::string name;
};

struct SpecialtyUse {
    Specialty specialty;
    int doctors = 0;  // doctors who name it
};

struct DoctorListItem {
    int64_t id = 0;
    std::string name;
    std::string specialty;
};

template <class T>
struct Page {
    std::vector<T> items;
    bool hasNextPage = false;
};

struct Clinic {
    int64_t id = 0;
    std::string name;
    std::string governorate;
    std::string address;
    std::string phone;
    std::optional<double> latitude;
    std::optional<double> longitude;
    Json extra = Json::object();  // members this service does not know, kept as sent
};

struct Shift {
    int64_t id = 0;
    std::string clientId;  // the id a client made for a template it added, kept to recognise replays
    int64_t clinicId = 0;
    std::vector<std::string> days;
    std::string startTime;
    std::string endTime;
    Json secretaries = Json::array();
    Json extra = Json::object();
};

struct DoctorProfile {
    int64_t id = 0;
    int64_t userId = 0;
    std::string uid;
    std::string name;
    std::string phone;
    std::string email;
    int64_t specialtyId = 0;
    std::string specialty;
    double experience = 0;
    std::optional<std::string> gender;
    std::string bio;
    double consultationFee = 0;
    std::string feeCurrency = "SYP";
    int appointmentDuration = 30;
    PublicationStatus publicationStatus = PublicationStatus::Pending;
    std::vector<Clinic> clinics;
    std::vector<Shift> shifts;
};

struct Appointment {
    int64_t id = 0;
    std::string clientRequestId;
    int64_t doctorId = 0;
    int64_t clinicId = 0;
    std::string clinicName;
    std::string clinicAddress;
    std::string patientUid;
    std::string patientName;
    std::string patientPhone;
    std::string patientEmail;
    std::optional<int> patientAge;
    std::string patientGender;
    std::string patientNotes;
    std::string appointmentDate;
    std::string appointmentTime;
    AppointmentStatus status = AppointmentStatus::Pending;
    std::string statusNote;
    bool walkIn = false;
    bool isGuest = false;
    std::string createdAt;
    std::string updatedAt;
};

struct Metrics {
    int64_t totalAppointments = 0;
    int64_t todayAppointments = 0;
    int64_t pendingAppointments = 0;
    int64_t guestPendingAppointments = 0;
};

struct Workspace {
    Caller caller;
    DoctorProfile doctor;
    Metrics metrics;
    std::vector<Appointment> appointments;
};

struct SecretaryItem {
    std::string userId;
    std::string name;
    std::string phone;
    std::string email;
    SecretaryStatus status = SecretaryStatus::Pending;
    std::string requestedAt;
};

struct Chat {
    int64_t id = 0;
    ChatType type = ChatType::Patient;
    std::vector<std::string> participantIds;
    std::map<std::string, std::string> participantNames;
    std::map<std::string, std::string> participantPhones;
    std::string lastMessage;
    std::optional<std::string> lastMessageAt;
    std::string createdAt;
};

struct Message {
    int64_t id = 0;
    int64_t chatId = 0;
    std::string authorId;
    std::string text;
    std::string clientMessageId;
    std::string createdAt;
};

struct Suggestion {
    std::string patientName;
    std::string patientPhone;
    std::string patientEmail;
    std::optional<int> patientAge;
    std::string patientGender;
    std::string patientNotes;
    std::string lastAppointmentDate;
    std::string lastAppointmentTime;
};

// Inputs of the writes, already checked by the domain rules.
struct NewAccount {
    Role role = Role::Patient;
    std::string name;
    std::string email;
    std::string phone;
    std::string passwordHash;
    std::string uid;  // empty: the store makes one
};

struct NewDoctor {
    int64_t specialtyId = 0;
    double experience = 0;
    double consultationFee = 0;
};

struct NewAppointment {
    int64_t doctorId = 0;
    int64_t clinicId = 0;
    int64_t patientUserId = 0;  // 0 for a guest
    std::string patientName;
    std::string patientPhone;
    std::string patientEmail;
    std::optional<int> patientAge;
    std::string patientGender;
    std::string patientNotes;
    std::string appointmentDate;
    std::string appointmentTime;
    AppointmentStatus status = AppointmentStatus::Confirmed;
    std::string statusNote;
    bool walkIn = false;
    std::string clientRequestId;
    std::string fingerprint;  // the request's details, to tell a replay from a reuse of its id
    int64_t createdBy = 0;
};

struct WalkInLimits {
    std::string today;        // clinic's calendar date
    int activeLimit = 3;      // active appointments per patient and clinic
};

struct Created {
    bool created = true;  // false when an earlier identical request already did it
};

struct ProfileChange {
    std::optional<std::string> name;
    std::optional<std::string> phone;
    std::optional<double> experience;
    std::optional<std::optional<std::string>> gender;
    std::optional<std::string> bio;
    std::optional<double> consultationFee;
    std::optional<std::string> feeCurrency;
    std::optional<int> appointmentDuration;
    std::optional<std::vector<Clinic>> clinics;  // id 0: a new clinic
    std::optional<std::vector<Shift>> shifts;    // id 0: a new template
    std::optional<ChangeMark> shiftsChange;      // the desk's id of this template list (domain/replay.h)
};

struct MessagePost {
    int64_t doctorId = 0;      // 0: no relation check (admin command)
    int64_t chatId = 0;
    std::string authorUid;     // empty: the chat's other party (patient or support)
    std::string text;
    std::string clientMessageId;
    int64_t sentBy = 0;
};

}  // namespace kelvora
