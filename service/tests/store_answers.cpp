#include "store_answers.h"

#include "domain/clock.h"
#include "http/views.h"

namespace kelvora::testing {

std::string storeAnswers(Store& store, const std::string& today) {
    std::string out;
    const auto line = [&](const std::string& what, const JsonText& json) { out += what + " " + json.text + "\n"; };
    for (const char* login : {"doctor@kelvora.local", "secretary@kelvora.local", "pending@kelvora.local",
                              "patient1@kelvora.local", "patient4@kelvora.local", "support@kelvora.local"}) {
        const auto user = store.findUserByLogin(login, "");
        line(std::string("user ") + login, user ? views::user(*user) : JsonText{"null"});
    }
    const auto phone = store.findUserByLogin("", "0955100002");
    line("user by phone", phone ? views::user(*phone) : JsonText{"null"});

    const auto doctorId = store.doctorIdForUser("demo-doctor-1");
    if (!doctorId) return out + "no demo doctor\n";
    const auto secretaryUser = store.findUserByLogin("secretary@kelvora.local", "");
    Caller desk{*secretaryUser, *doctorId, "demo-doctor-1", "", ""};
    const auto doctor = store.doctorProfile(*doctorId);
    desk.doctorName = doctor ? doctor->name : "";
    line("workspace", views::workspace(store.workspace(desk, today, clock::addDays(today, -90), clock::addDays(today, 365))));
    std::vector<Appointment> range = store.appointmentsBetween(*doctorId, clock::addDays(today, -400), clock::addDays(today, 400));
    for (const auto& a : range) line("appointment", views::appointment(a));
    line("suggestions 0955", views::suggestions(store.patientSuggestions(*doctorId, "", "0955", 20)));
    line("suggestions name", views::suggestions(store.patientSuggestions(*doctorId, "ا", "", 20)));
    for (const auto status : {SecretaryStatus::Pending, SecretaryStatus::Approved, SecretaryStatus::Removed})
        line("secretaries " + std::string(toText(status)), views::secretaries(store.secretaries(*doctorId, status)));
    const auto chats = store.chats(*doctorId);
    line("chats", views::chats(chats));
    for (const auto& c : chats) {
        const auto messages = store.messages(*doctorId, c.id, 100);
        line("messages " + std::to_string(c.id), messages.ok() ? views::messages(messages.value()) : JsonText{"refused"});
    }
    line("specialties", views::specialties(store.specialties(1, 100).items));
    line("doctors", views::doctors(store.doctors(1, 100).items));
    for (const auto& use : store.specialtyUses())
        out += "specialty use " + std::to_string(use.specialty.id) + " " + use.specialty.name + " " +
               std::to_string(use.doctors) + "\n";
    return out;
}

}  // namespace kelvora::testing
