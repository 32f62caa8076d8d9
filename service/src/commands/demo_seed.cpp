#include "commands/demo_seed.h"

#include <stdexcept>

#include "domain/clock.h"
#include "domain/rules.h"

namespace kelvora {
namespace {

template <class T>
T need(Result<T> result, const char* what) {
    if (!result.ok()) throw std::runtime_error(std::string("seeding ") + what + " failed: " + std::string(refusalText(result.refusal())));
    return std::move(result.value());
}

struct DemoPatient {
    const char* uid;
    const char* name;
    const char* email;
    const char* phone;
    int age;
    const char* gender;
};

const DemoPatient kPatients[] = {
    {"demo-patient-1", "ليلى حداد", "patient1@kelvora.local", "0955100001", 34, "female"},
    {"demo-patient-2", "عمر الشامي", "patient2@kelvora.local", "0955100002", 52, "male"},
    {"demo-patient-3", "رنا العلي", "patient3@kelvora.local", "0955100003", 27, "female"},
    {"demo-patient-4", "يوسف قباني", "patient4@kelvora.local", "0955100004", 61, "male"},
};

struct DemoGuest {
    const char* name;
    const char* phone;
    int age;
    const char* gender;
};

const DemoGuest kGuests[] = {
    {"سامي درويش", "0933200001", 45, "male"},
    {"هبة منصور", "0933200002", 30, "female"},
    {"خالد نعمة", "0933200003", 38, "male"},
    {"مريم سليمان", "0933200004", 22, "female"},
    {"فادي حلبي", "0933200005", 57, "male"},
};

}  // namespace

DemoSummary seedDemo(Store& store, const std::string& password, crypto::PasswordCost cost) {
    DemoSummary summary;
    if (store.findUserByLogin("doctor@kelvora.local", "")) return summary;
    const std::string hash = crypto::hashPassword(password, cost);

    const char* specialtyNames[] = {"الأمراض الداخلية", "طب الأطفال", "طب الأسنان", "طب العيون", "الأمراض الجلدية"};
    std::vector<Specialty> specialties;
    for (const char* name : specialtyNames) specialties.push_back(need(store.createSpecialty(name), "specialties"));

    const User doctorUser = need(store.createDoctorAccount({Role::Doctor, "د. سامر الخطيب", "doctor@kelvora.local", "0944000001",
                                                            hash, "demo-doctor-1"},
                                                           {specialties[0].id, 12, 25000}),
                                 "the doctor");
    need(store.setPublication(doctorUser.uid, PublicationStatus::Approved), "the publication");
    summary.doctorId = store.doctorIdForUser(doctorUser.uid).value_or(0);
    summary.doctorUid = doctorUser.uid;

    const User secretary = need(store.createSecretaryAccount({Role::Secretary, "نور الهدى", "secretary@kelvora.local",
                                                              "0944000002", hash, "demo-secretary-1"},
                                                             summary.doctorId),
                                "the secretary");
    need(store.approveSecretary(summary.doctorId, secretary.uid), "the approval");
    need(store.createSecretaryAccount({Role::Secretary, "سلمى يوسف", "pending@kelvora.local", "0944000003", hash,
                                       "demo-secretary-2"},
                                      summary.doctorId),
         "the pending secretary");

    ProfileChange profile;
    profile.gender = std::optional<std::string>("male");
    profile.bio = "اختصاصي أمراض داخلية، متابعة الأمراض المزمنة والفحوص الدورية.";
    profile.feeCurrency = "SYP";
    profile.appointmentDuration = 30;
    profile.clinics = std::vector<Clinic>{
        {0, "عيادة المزة", "دمشق", "المزة، شارع الجلاء، بناء 12", "0112223344", 33.5035, 36.2489, Json::object()},
        {0, "عيادة جرمانا", "ريف دمشق", "جرمانا، ساحة الرئيس", "0115556677", std::nullopt, std::nullopt, Json::object()},
    };
    const DoctorProfile withClinics = need(store.updateDoctorProfile(summary.doctorId, profile), "the clinics");
    for (const auto& c : withClinics.clinics) summary.clinicIds.push_back(c.id);

    const auto& days = rules::weekDays();
    ProfileChange shifts;
    const Json assigned = Json::array({{{"id", secretary.uid}, {"name", secretary.name}, {"phone", secretary.phone}}});
    shifts.shifts = std::vector<Shift>{
        {0, "", summary.clinicIds[0], {days[0], days[2], days[4]}, "09:00", "13:00", assigned, Json::object()},
        {0, "", summary.clinicIds[1], {days[1], days[3]}, "16:00", "20:00", Json::array(), Json::object()},
        {0, "", summary.clinicIds[0], {days[6]}, "10:00", "14:00", Json::array(), Json::object()},
    };
    need(store.updateDoctorProfile(summary.doctorId, shifts), "the shifts");

    std::vector<User> patients;
    for (const auto& p : kPatients) {
        patients.push_back(need(store.createAccount({Role::Patient, p.name, p.email, p.phone, hash, p.uid}), "a patient"));
        summary.patientUids.push_back(p.uid);
    }

    // Three bookings a day over the last and the next week, in every status and from every channel.
    const std::string today = clock::todayInClinic();
    const char* times[] = {"09:00", "10:30", "12:00"};
    int n = 0;
    for (int offset = -7; offset <= 7; ++offset) {
        const std::string date = clock::addDays(today, offset);
        for (int slot = 0; slot < 3; ++slot, ++n) {
            NewAppointment a;
            a.doctorId = summary.doctorId;
            a.clinicId = summary.clinicIds[size_t(n % 2)];
            a.appointmentDate = date;
            a.appointmentTime = times[slot];
            const int channel = n % 3;  // 0 patient account, 1 guest booking, 2 walk-in
            if (channel == 0) {
                const auto& p = kPatients[size_t(n / 3) % std::size(kPatients)];
                a.patientUserId = patients[size_t(n / 3) % patients.size()].id;
                a.patientName = p.name;
                a.patientPhone = p.phone;
                a.patientEmail = p.email;
                a.patientAge = p.age;
                a.patientGender = p.gender;
                a.patientNotes = "متابعة دورية";
            } else {
                const auto& g = kGuests[size_t(n) % std::size(kGuests)];
                a.patientName = g.name;
                a.patientPhone = g.phone;
                a.patientAge = g.age;
                a.patientGender = g.gender;
                a.patientNotes = channel == 2 ? "حضر إلى العيادة دون موعد" : "حجز من الموقع";
                a.walkIn = channel == 2;
                if (a.walkIn) a.clientRequestId = "demo-walkin-" + std::to_string(n);
            }
            using S = AppointmentStatus;
            if (offset < 0) a.status = (n % 5 == 0) ? S::Cancelled : S::Completed;
            else if (offset == 0) a.status = slot == 0 ? S::Completed : (slot == 1 ? S::Confirmed : S::Pending);
            else a.status = (n % 4 == 0) ? S::Confirmed : ((n % 7 == 0) ? S::Cancelled : S::Pending);
            if (a.walkIn && a.status == S::Pending) a.status = S::Confirmed;
            a.statusNote = a.status == S::Cancelled ? "اعتذر المريض" : "";
            need(store.createAppointment(a), "an appointment");
            ++summary.appointments;
        }
    }

    const struct {
        size_t patient;
        const char* lines[3];
    } conversations[] = {
        {0, {"مرحباً دكتور، هل يمكنني تقديم موعدي؟", "أهلاً بك، يمكننا تقديمه إلى الساعة العاشرة والنصف.", "شكراً جزيلاً"}},
        {1, {"هل أحضر نتائج التحاليل معي؟", "نعم، أحضر آخر التحاليل من فضلك.", nullptr}},
    };
    for (const auto& conversation : conversations) {
        const auto chat = need(store.openPatientChat(summary.doctorId, patients[conversation.patient].uid), "a chat").first;
        summary.chatIds.push_back(chat.id);
        for (int i = 0; i < 3 && conversation.lines[i]; ++i) {
            MessagePost post;
            post.chatId = chat.id;
            post.text = conversation.lines[i];
            post.authorUid = i % 2 == 0 ? patients[conversation.patient].uid : doctorUser.uid;
            need(store.postMessage(post), "a message");
        }
    }
    const auto support = store.openSupportChat(summary.doctorId).first;
    summary.supportChatId = support.id;
    MessagePost welcome;
    welcome.chatId = support.id;
    welcome.text = "أهلاً بك في بوابة العمل. اكتب لنا عند أي مشكلة في المواعيد أو الحساب.";
    need(store.postMessage(welcome), "the support message");

    summary.seeded = true;
    return summary;
}

}  // namespace kelvora
