#pragma once
// The JSON shapes the Portal client reads.
#include "domain/types.h"

namespace kelvora::views {

Json user(const User& u);
Json staff(const Caller& c);
Json clinic(const Clinic& c);
Json shift(const Shift& s);
Json doctor(const DoctorProfile& d);
Json metrics(const Metrics& m);
Json appointment(const Appointment& a);
Json workspace(const Workspace& w);
Json suggestion(const Suggestion& s);
Json secretary(const SecretaryItem& s);
Json chat(const Chat& c);
Json message(const Message& m);

}  // namespace kelvora::views
