#include "domain/errors.h"

namespace kelvora {

std::string_view refusalText(Refusal refusal) {
    switch (refusal) {
        // The texts the client knows by heart.
        case Refusal::AuthenticationRequired: return "Authentication required";
        case Refusal::InvalidToken: return "Invalid or expired token";
        case Refusal::AccountDisabled: return "Account disabled";
        case Refusal::GoogleNotConfigured: return "Google sign-in is not configured";
        case Refusal::InvalidRequest: return "Invalid request";
        // A wrong identifier or password reads like any bad request, so a guess learns nothing.
        case Refusal::WrongCredentials: return "Invalid request";
        case Refusal::DoctorNotFound: return "Doctor not found";
        case Refusal::ClinicNotFound: return "Clinic not found";
        case Refusal::SpecialtyNotFound: return "Specialty not found";
        case Refusal::ShiftClinicNotFound: return "Shift clinic not found";
        case Refusal::ShiftDaysInvalid: return "Shift days must be valid week days";
        case Refusal::ShiftTimesInvalid: return "Shift start time must be before end time";
        case Refusal::SlotTaken: return "This appointment slot is already booked";
        case Refusal::TooManyActive: return "Too many active appointments at this clinic";
        case Refusal::AppointmentNotFound: return "Appointment not found";
        case Refusal::AppointmentDenied: return "Appointment access denied";
        case Refusal::WalkInStaffOnly: return "Only doctors and secretaries can add walk-ins";
        case Refusal::PortalStaffOnly: return "Only doctors and secretaries can use the portal";
        case Refusal::NoLinkedDoctor: return "No linked doctor profile found";
        case Refusal::ProfileDoctorOnly: return "Only doctors can update this profile";
        case Refusal::ShiftsDoctorOnly: return "Only doctors can update shifts";
        case Refusal::SecretariesDoctorOnly: return "Only doctors can manage secretaries";
        case Refusal::ValueInUse: return "This profile value is already in use";
        case Refusal::ClinicHasAppointments: return "A clinic with appointments cannot be removed";
        case Refusal::TooManyRequests: return "Too many requests. Please try again later.";
        case Refusal::Busy: return "The service is busy. Please try again in a moment.";
        // Texts the client words by status alone.
        case Refusal::RequestIdReused: return "Request id already used for different details";
        case Refusal::SecretaryNotFound: return "Secretary not found";
        case Refusal::PatientNotFound: return "Patient not found";
        case Refusal::ChatNotFound: return "Chat not found";
        case Refusal::ChatDenied: return "Chat access denied";
        case Refusal::NotFound: return "Not found";
        case Refusal::PayloadTooLarge: return "Request body too large";
        case Refusal::HeadersTooLarge: return "Request headers too large";
        case Refusal::UnsupportedMediaType: return "Unsupported media type";
        case Refusal::OriginNotAllowed: return "Origin not allowed";
        case Refusal::HostNotAllowed: return "Host not allowed";
        case Refusal::ExportFailed: return "Export failed";
        case Refusal::InternalError: return "Internal server error";
        case Refusal::RequestFailed: return "Request failed";
    }
    return "Request failed";
}

}  // namespace kelvora
