#include "http/reply.h"

namespace kelvora {

int httpStatus(Refusal refusal) {
    switch (refusal) {
        case Refusal::InvalidRequest:
        case Refusal::GoogleNotConfigured:
        case Refusal::ShiftDaysInvalid:
        case Refusal::ShiftTimesInvalid:
        case Refusal::RequestFailed:
            return 400;
        case Refusal::AuthenticationRequired:
        case Refusal::InvalidToken:
        case Refusal::WrongCredentials:
            return 401;
        case Refusal::AccountDisabled:
        case Refusal::AppointmentDenied:
        case Refusal::WalkInStaffOnly:
        case Refusal::PortalStaffOnly:
        case Refusal::NoLinkedDoctor:
        case Refusal::ProfileDoctorOnly:
        case Refusal::ShiftsDoctorOnly:
        case Refusal::SecretariesDoctorOnly:
        case Refusal::ChatDenied:
        case Refusal::OriginNotAllowed:
        case Refusal::HostNotAllowed:
            return 403;
        case Refusal::DoctorNotFound:
        case Refusal::ClinicNotFound:
        case Refusal::SpecialtyNotFound:
        case Refusal::ShiftClinicNotFound:
        case Refusal::AppointmentNotFound:
        case Refusal::SecretaryNotFound:
        case Refusal::PatientNotFound:
        case Refusal::ChatNotFound:
        case Refusal::NotFound:
            return 404;
        case Refusal::SlotTaken:
        case Refusal::TooManyActive:
        case Refusal::ValueInUse:
        case Refusal::ClinicHasAppointments:
        case Refusal::RequestIdReused:
            return 409;
        case Refusal::PayloadTooLarge:
            return 413;
        case Refusal::UnsupportedMediaType:
            return 415;
        case Refusal::HeadersTooLarge:
            return 431;
        case Refusal::TooManyRequests:
            return 429;
        case Refusal::Busy:
            return 503;
        case Refusal::ExportFailed:
        case Refusal::InternalError:
            return 500;
    }
    return 500;
}

Reply refusalReply(Refusal refusal) {
    return {httpStatus(refusal), {{"error", std::string(refusalText(refusal))}}};
}

Reply dataReply(Json data, int status) {
    Json body(Json::value_t::object);
    body.get_ref<Json::object_t&>().emplace("data", std::move(data));  // moved: answers can be large
    return {status, std::move(body)};
}

Reply dataReply(JsonText data, int status) {
    Reply reply;
    reply.status = status;
    // In place: a large answer has room to spare (JsonWriter::reserve), so nothing is copied anew.
    reply.body = std::move(data.text);
    reply.body.insert(0, "{\"data\":");
    reply.body += '}';
    return reply;
}

std::string takeBody(Reply&& reply) {
    if (!reply.body.empty()) return std::move(reply.body);
    return reply.json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kelvora
