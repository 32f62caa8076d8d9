// specialties list|add|rename|remove: the medical specialties doctors choose from when they register.
#include "commands/commands.h"

#include <cstdio>

#include "domain/errors.h"
#include "domain/rules.h"

namespace kelvora::commands {
namespace {

constexpr size_t kLongestName = 100;

// A refusal of the store in the admin's words; `inUse` says what ValueInUse means here.
int refused(Refusal refusal, const char* inUse) {
    const std::string why = refusal == Refusal::SpecialtyNotFound ? "no specialty with that id"
                            : refusal == Refusal::ValueInUse      ? inUse
                                                                  : std::string(refusalText(refusal));
    std::fprintf(stderr, "kelvora-service: %s\n", why.c_str());
    return 1;
}

std::optional<std::string> nameArgument(const Args& a) {
    std::string name = rules::trim(value(a, "name", ""));
    if (name.empty() || name.size() > kLongestName) return std::nullopt;
    return name;
}

}  // namespace

int specialtiesCommand(const Args& a) {
    const std::optional<int64_t> id = rules::parseId(std::string_view(value(a, "id", "")));
    const std::optional<std::string> name = nameArgument(a);
    const bool list = a.action == "list";
    const bool add = a.action == "add" && name;
    const bool rename = a.action == "rename" && id && name;
    const bool remove = a.action == "remove" && id;
    if (!list && !add && !rename && !remove) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto store = storeFor(a);
    if (list) {
        std::printf("id\tdoctors\tname\n");
        for (const SpecialtyUse& use : store->specialtyUses())
            std::printf("%lld\t%d\t%s\n", (long long)use.specialty.id, use.doctors, use.specialty.name.c_str());
        return 0;
    }
    if (add) {
        const auto r = store->createSpecialty(*name);
        if (!r.ok()) return refused(r.refusal(), "");
        std::printf("Specialty %lld: %s\n", (long long)r.value().id, r.value().name.c_str());
        return 0;
    }
    if (rename) {
        const auto r = store->renameSpecialty(*id, *name);
        if (!r.ok()) return refused(r.refusal(), "another specialty has that name");
        std::printf("Specialty %lld renamed: %s\n", (long long)*id, name->c_str());
        return 0;
    }
    const auto r = store->removeSpecialty(*id);
    if (!r.ok()) return refused(r.refusal(), "doctors have this specialty: it can be renamed, not removed");
    std::printf("Specialty %lld removed\n", (long long)*id);
    return 0;
}

}  // namespace kelvora::commands
