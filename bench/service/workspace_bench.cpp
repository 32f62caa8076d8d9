// prepare: a doctor with 5,000 appointments and a session token (printed), and a second doctor
// whose password "bench" is hashed at the service's own cost (for sign-in floods).
// inprocess: the workspace's store queries and JSON serialisation, timed without HTTP; with
// CALLERS, that many threads ask at once (each ITERATIONS times), as the HTTP clients do.
// DB is what --db names: a SQLite file or a postgresql:// URI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "domain/clock.h"
#include "domain/crypto.h"
#include "http/views.h"
#include "http/reply.h"
#include "store/open.h"

using namespace kelvora;

namespace {

constexpr int kAppointments = 5000;
constexpr int kSlotsPerDay = 20;

int prepare(const std::string& location) {
    const auto opened = openStore(location);
    Store& store = *opened;
    const auto specialty = store.createSpecialty("Bench");
    const auto user = store.createDoctorAccount(
        {Role::Doctor, "Bench Doctor", "bench@kelvora.local", "0999000000", crypto::hashPassword("bench", crypto::lowestCost()), ""},
        {specialty.value().id, 10, 1000});
    if (!user.ok()) {
        std::fprintf(stderr, "prepare: %s\n", std::string(refusalText(user.refusal())).c_str());
        return 1;
    }
    const int64_t doctorId = *store.doctorIdForUser(user.value().uid);
    ProfileChange change;
    change.clinics = std::vector<Clinic>{{0, "Clinic A", "G", "Address A", "", std::nullopt, std::nullopt, Json::object()},
                                         {0, "Clinic B", "G", "Address B", "", std::nullopt, std::nullopt, Json::object()}};
    const auto profile = store.updateDoctorProfile(doctorId, change).value();
    const std::string start = clock::addDays(clock::todayInClinic(), -80);
    const AppointmentStatus statuses[] = {AppointmentStatus::Pending, AppointmentStatus::Confirmed,
                                          AppointmentStatus::Completed, AppointmentStatus::Cancelled};
    for (int i = 0; i < kAppointments; ++i) {
        NewAppointment a;
        a.doctorId = doctorId;
        a.clinicId = profile.clinics[size_t(i % 2)].id;
        a.patientName = "Patient " + std::to_string(i);
        a.patientPhone = "09" + std::to_string(10000000 + i);
        a.patientNotes = "Follow-up visit";
        a.appointmentDate = clock::addDays(start, i / kSlotsPerDay);
        const int minutes = 8 * 60 + (i % kSlotsPerDay) * 30;
        char time[6];
        std::snprintf(time, sizeof time, "%02d:%02d", minutes / 60, minutes % 60);
        a.appointmentTime = time;
        a.status = statuses[i % 4];
        a.walkIn = i % 3 == 0;
        if (!store.createAppointment(a).ok()) {
            std::fprintf(stderr, "prepare: appointment %d refused\n", i);
            return 1;
        }
    }
    const auto flood = store.createDoctorAccount(
        {Role::Doctor, "Flood Doctor", "flood@kelvora.local", "0999000001", crypto::hashPassword("bench", crypto::interactiveCost()), ""},
        {specialty.value().id, 10, 1000});
    if (!flood.ok()) {
        std::fprintf(stderr, "prepare: %s\n", std::string(refusalText(flood.refusal())).c_str());
        return 1;
    }
    const std::string token = crypto::randomToken();
    store.saveSession(user.value().id, crypto::digest(token), clock::nowSeconds() + 3600);
    std::printf("%s\n", token.c_str());
    return 0;
}

int inprocess(const std::string& location, const std::string& token, int iterations, int callers) {
    const auto opened = openStore(location);
    Store& store = *opened;
    const auto caller = store.callerForSession(crypto::digest(token), clock::nowSeconds());
    if (!caller) {
        std::fprintf(stderr, "inprocess: unknown token\n");
        return 1;
    }
    std::vector<double> ms, queryMs;
    size_t bytes = 0, count = 0;
    std::mutex timings;
    const auto ask = [&] {
        for (int i = 0; i < iterations; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::string today = clock::todayInClinic();
            const auto w = store.workspace(*caller, today, clock::addDays(today, -90), clock::addDays(today, 365));
            const auto tq = std::chrono::steady_clock::now();
            const std::string body = takeBody(dataReply(views::workspace(w)));
            const auto t1 = std::chrono::steady_clock::now();
            const std::lock_guard<std::mutex> lock(timings);
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            queryMs.push_back(std::chrono::duration<double, std::milli>(tq - t0).count());
            bytes = body.size();
            count = w.appointments.size();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) threads.emplace_back(ask);
    for (auto& t : threads) t.join();
    std::sort(ms.begin(), ms.end());
    std::sort(queryMs.begin(), queryMs.end());
    const auto pct = [](const std::vector<double>& v, double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size())))]; };
    std::printf("appointments %zu bytes %zu p50_ms %.3f p99_ms %.3f query_p50_ms %.3f\n", count, bytes, pct(ms, 0.50),
                pct(ms, 0.99), pct(queryMs, 0.50));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!crypto::init() || !clock::useClinicTimeZone(KELVORA_CLINIC_TIME_ZONE)) return 1;
    if (argc == 3 && std::strcmp(argv[1], "prepare") == 0) return prepare(argv[2]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "inprocess") == 0)
        return inprocess(argv[2], argv[3], std::atoi(argv[4]), argc == 6 ? std::max(1, std::atoi(argv[5])) : 1);
    std::fprintf(stderr, "usage: kelvora-service-bench prepare DB | inprocess DB TOKEN ITERATIONS [CALLERS]\n");
    return 2;
}
