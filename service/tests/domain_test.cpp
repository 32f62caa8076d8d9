// Pure rules of the domain, apart from the service driven over HTTP.
#include <gtest/gtest.h>

#include "domain/appointments.h"
#include "domain/vocabulary.h"

namespace kelvora {
namespace {

using S = AppointmentStatus;

// The texts are what the database holds and the client reads: a changed one loses data.
TEST(Vocabulary, EveryValueKeepsItsStoredTextAndNoOtherTextParses) {
    const std::pair<Role, const char*> roles[] = {
        {Role::Doctor, "doctor"}, {Role::Secretary, "secretary"}, {Role::Patient, "patient"}, {Role::Support, "support"}};
    for (const auto& [role, text] : roles) {
        EXPECT_EQ(toText(role), text);
        EXPECT_EQ(fromText<Role>(text), role);
    }
    const std::pair<S, const char*> statuses[] = {
        {S::Pending, "pending"}, {S::Confirmed, "confirmed"}, {S::Completed, "completed"}, {S::Cancelled, "cancelled"}};
    for (const auto& [status, text] : statuses) {
        EXPECT_EQ(toText(status), text);
        EXPECT_EQ(fromText<S>(text), status);
    }
    EXPECT_EQ(toText(SecretaryStatus::Removed), "removed");
    EXPECT_EQ(toText(PublicationStatus::Approved), "approved");
    EXPECT_EQ(toText(ChatType::Support), "support");
    for (const char* other : {"", "Doctor", "doctor ", "canceled", "approved"})
        EXPECT_EQ(fromText<Role>(other), std::nullopt) << other;
    EXPECT_EQ(fromText<S>("Cancelled"), std::nullopt);
}

TEST(BookingRules, OnlyReopeningACancelledBookingTakesItsSlotAgain) {
    const struct {
        S from, to;
        bool takesSlot;
    } transitions[] = {
        {S::Cancelled, S::Pending, true},    {S::Cancelled, S::Confirmed, true},  {S::Cancelled, S::Completed, true},
        {S::Cancelled, S::Cancelled, false}, {S::Pending, S::Confirmed, false},   {S::Pending, S::Completed, false},
        {S::Pending, S::Cancelled, false},   {S::Pending, S::Pending, false},     {S::Confirmed, S::Pending, false},
        {S::Confirmed, S::Completed, false}, {S::Confirmed, S::Cancelled, false}, {S::Confirmed, S::Confirmed, false},
        {S::Completed, S::Pending, false},   {S::Completed, S::Confirmed, false}, {S::Completed, S::Cancelled, false},
        {S::Completed, S::Completed, false},
    };
    for (const auto& t : transitions)
        EXPECT_EQ(takesSlotAgain(t.from, t.to), t.takesSlot) << toText(t.from) << " -> " << toText(t.to);
}

TEST(BookingRules, ActiveBookingsArePendingOrConfirmedFromTheClinicsDayOn) {
    const std::string today = "2026-03-10";
    const struct {
        S status;
        const char* date;
        bool active;
    } cases[] = {
        {S::Pending, "2026-03-10", true},    {S::Confirmed, "2026-03-11", true},
        {S::Confirmed, "2026-03-09", false}, {S::Pending, "2025-12-31", false},
        {S::Completed, "2026-03-12", false}, {S::Cancelled, "2026-03-12", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countsAsActive(c.status, c.date, today), c.active) << toText(c.status) << " " << c.date;
    const WalkInLimits limits{today, 3};
    EXPECT_TRUE(withinActiveLimit(2, limits));
    EXPECT_FALSE(withinActiveLimit(3, limits));
}

}  // namespace
}  // namespace kelvora
