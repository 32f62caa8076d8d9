#pragma once
// The commands of kelvora-service: serve, seed and the small admin commands, and the command line they share.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/store.h"

namespace kelvora::commands {

extern const char* const kUsage;

struct Args {
    std::string command;
    std::string action;  // the word after a command that has several (specialties list|add|...)
    std::map<std::string, std::string> values;
    std::vector<std::string> origins;
    bool demo = false;
    bool quiet = false;
    bool quickHashes = false;  // seed --demo: the demo password hashed at the lowest cost
};

std::optional<Args> parseArgs(const std::vector<std::string>& argv);  // the program name first
std::string value(const Args& a, const std::string& key, const std::string& fallback);
int intValue(const Args& a, const std::string& key, int fallback);  // throws std::invalid_argument
double hoursValue(const Args& a, const std::string& key, double fallback);  // a positive number, fractions allowed
std::string databaseLocation(const Args& a);                        // what --db names, or the default file
std::unique_ptr<Store> storeFor(const Args& a);                     // the store --db names

int serve(const Args& a);
int seed(const Args& a);
int postMessage(const Args& a);
int accountCommand(const Args& a);  // publish-doctor, disable-account, end-sessions and their opposites
int checkDatabase(const Args& a);   // integrity and row counts of a SQLite file, the newest backup's age
int specialtiesCommand(const Args& a);
int backupCommand(const Args& a);
int restoreCommand(const Args& a);

}  // namespace kelvora::commands
