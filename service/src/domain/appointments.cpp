#include "domain/appointments.h"

#include "domain/rules.h"

namespace kelvora {

bool countsAsActive(AppointmentStatus status, const std::string& date, const std::string& today) {
    const bool open = status == AppointmentStatus::Pending || status == AppointmentStatus::Confirmed;
    return open && date >= today;
}

std::string walkInFingerprint(const NewAppointment& b) {
    return Json::array({b.patientName, rules::phoneDigits(b.patientPhone), b.patientEmail,
                        b.patientAge ? Json(*b.patientAge) : Json(), b.patientGender, b.clinicId, b.appointmentDate,
                        b.appointmentTime, b.patientNotes, toText(b.status)})
        .dump();
}

}  // namespace kelvora
