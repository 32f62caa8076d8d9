#pragma once
// Every refusal the service can answer, as a code. Handlers and stores return codes; the texts are
// below, and only the HTTP layer decides which status carries each one.
#include <string_view>

namespace kelvora {

enum class Refusal {
    AuthenticationRequired,
    InvalidToken,
    AccountDisabled,
    GoogleNotConfigured,
    InvalidRequest,
    WrongCredentials,
    DoctorNotFound,
    ClinicNotFound,
    SpecialtyNotFound,
    ShiftClinicNotFound,
    ShiftDaysInvalid,
    ShiftTimesInvalid,
    SlotTaken,
    TooManyActive,
    AppointmentNotFound,
    AppointmentDenied,
    WalkInStaffOnly,
    PortalStaffOnly,
    NoLinkedDoctor,
    ProfileDoctorOnly,
    ShiftsDoctorOnly,
    SecretariesDoctorOnly,
    ValueInUse,
    ClinicHasAppointments,
    TooManyRequests,
    Busy,
    RequestIdReused,
    SecretaryNotFound,
    PatientNotFound,
    ChatNotFound,
    ChatDenied,
    NotFound,
    PayloadTooLarge,
    HeadersTooLarge,
    UnsupportedMediaType,
    OriginNotAllowed,
    HostNotAllowed,
    ExportFailed,
    InternalError,
    RequestFailed,
};

// The English `error` text of a refusal. The Portal client matches many of them whole and
// case-sensitively to choose its Arabic sentence, so they never change.
std::string_view refusalText(Refusal refusal);

}  // namespace kelvora
