#include "assets/table.h"

#include "assets/perfect_hash.h"

namespace kelvora::assets {

const EmbeddedFile* EmbeddedTable::find(std::string_view key) const {
    if (files.empty() || displacements.empty()) return nullptr;
    const auto n = slots.size();
    const auto bucket = seededHash(key, 0) % displacements.size();
    const auto slot = seededHash(key, displacements[bucket]) % n;
    const auto& file = files[slots[slot]];
    return file.key == key ? &file : nullptr;
}

std::span<const std::string_view> EmbeddedTable::hashesFor(std::string_view document) const {
    for (const auto& entry : documentHashes)
        if (entry.document == document) return entry.hashes;
    return {};
}

}  // namespace kelvora::assets
