#pragma once
// The refusal texts the Portal client knows by heart; it matches them whole and case-sensitively.
#include "domain/types.h"

namespace kelvora::errors {

inline Refusal authenticationRequired() { return {401, "Authentication required"}; }
inline Refusal invalidToken() { return {401, "Invalid or expired token"}; }
inline Refusal accountDisabled() { return {403, "Account disabled"}; }
inline Refusal googleNotConfigured() { return {400, "Google sign-in is not configured"}; }
inline Refusal invalidRequest() { return {400, "Invalid request"}; }
inline Refusal doctorNotFound() { return {404, "Doctor not found"}; }
inline Refusal clinicNotFound() { return {404, "Clinic not found"}; }
inline Refusal specialtyNotFound() { return {404, "Specialty not found"}; }
inline Refusal shiftClinicNotFound() { return {404, "Shift clinic not found"}; }
inline Refusal shiftDaysInvalid() { return {400, "Shift days must be valid week days"}; }
inline Refusal shiftTimesInvalid() { return {400, "Shift start time must be before end time"}; }
inline Refusal slotTaken() { return {409, "This appointment slot is already booked"}; }
inline Refusal tooManyActive() { return {409, "Too many active appointments at this clinic"}; }
inline Refusal appointmentNotFound() { return {404, "Appointment not found"}; }
inline Refusal appointmentDenied() { return {403, "Appointment access denied"}; }
inline Refusal walkInStaffOnly() { return {403, "Only doctors and secretaries can add walk-ins"}; }
inline Refusal portalStaffOnly() { return {403, "Only doctors and secretaries can use the portal"}; }
inline Refusal noLinkedDoctor() { return {403, "No linked doctor profile found"}; }
inline Refusal profileDoctorOnly() { return {403, "Only doctors can update this profile"}; }
inline Refusal shiftsDoctorOnly() { return {403, "Only doctors can update shifts"}; }
inline Refusal secretariesDoctorOnly() { return {403, "Only doctors can manage secretaries"}; }
inline Refusal valueInUse() { return {409, "This profile value is already in use"}; }
inline Refusal clinicHasAppointments() { return {409, "A clinic with appointments cannot be removed"}; }
inline Refusal tooManyRequests() { return {429, "Too many requests. Please try again later."}; }

// Refusals the client words by status alone.
inline Refusal requestIdReused() { return {409, "Request id already used for different details"}; }
inline Refusal secretaryNotFound() { return {404, "Secretary not found"}; }
inline Refusal patientNotFound() { return {404, "Patient not found"}; }
inline Refusal chatNotFound() { return {404, "Chat not found"}; }
inline Refusal chatDenied() { return {403, "Chat access denied"}; }
inline Refusal notFound() { return {404, "Not found"}; }
inline Refusal payloadTooLarge() { return {413, "Request body too large"}; }

}  // namespace kelvora::errors
