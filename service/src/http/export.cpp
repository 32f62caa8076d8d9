// The appointment spreadsheet of a date range.
#include "http/handlers.h"

#include "domain/clock.h"
#include "domain/errors.h"
#include "export/xlsx.h"
#include "http/reply.h"

namespace kelvora {

Reply Handlers::exportAppointments(Ctx& c) {
    const std::string from = c.req.param("dateFrom");
    const std::string to = c.req.param("dateTo");
    if (!clock::isDate(from) || !clock::isDate(to) || from > to || to > clock::addOneYear(from))
        return refusalReply(Refusal::InvalidRequest);
    auto bytes = xlsx::appointmentsWorkbook(store_.appointmentsBetween(c.caller->doctorId, from, to));
    if (!bytes) return refusalReply(Refusal::ExportFailed);
    Reply reply;
    reply.fileBytes = std::move(*bytes);
    reply.fileType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    reply.fileName = xlsx::fileName(from, to);
    return reply;
}

}  // namespace kelvora
