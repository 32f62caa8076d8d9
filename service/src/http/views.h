#pragma once
// The JSON shapes the Portal client reads, written as text (json_writer.h): one answer's data each.
#include <vector>

#include "domain/types.h"
#include "http/json_writer.h"

namespace kelvora::views {

JsonText user(const User& u);
JsonText doctor(const DoctorProfile& d);
JsonText appointment(const Appointment& a);
JsonText workspace(const Workspace& w);
JsonText suggestions(const std::vector<Suggestion>& list);
JsonText secretary(const SecretaryItem& s);
JsonText secretaries(const std::vector<SecretaryItem>& list);
JsonText chat(const Chat& c);
JsonText chats(const std::vector<Chat>& list);
JsonText message(const Message& m);
JsonText messages(const std::vector<Message>& list);
JsonText specialties(const std::vector<Specialty>& list);
JsonText doctors(const std::vector<DoctorListItem>& list);

}  // namespace kelvora::views
