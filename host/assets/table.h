#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvora::assets {

// One UI file, stored Brotli-compressed inside the executable.
struct EmbeddedFile {
    std::string_view key;  // absolute path in the private scheme, "/index.html"
    std::span<const std::uint8_t> data;  // Brotli stream
    std::size_t plainSize;  // size after decompression
    std::string_view scriptHash;  // "'sha256-…'" for scripts, empty otherwise
};

struct DocumentHashes {
    std::string_view document;
    std::span<const std::string_view> hashes;
};

// The table produced at build time by kelvora-embed. Lookups go through a
// hash-and-displace perfect hash: one bucket probe, one slot, one comparison.
struct EmbeddedTable {
    std::span<const EmbeddedFile> files;
    std::span<const std::string_view> scriptHashes;  // "'sha256-…'", bridge module first
    std::span<const DocumentHashes> documentHashes;
    std::span<const std::uint32_t> displacements;  // one seed per bucket
    std::span<const std::uint16_t> slots;  // slot -> index into files

    const EmbeddedFile* find(std::string_view key) const;
    // Further script hashes that belong to one document; empty when it has none.
    std::span<const std::string_view> hashesFor(std::string_view document) const;
};

// Defined by the generated source of whichever table the executable links.
const EmbeddedTable& embeddedTable();

}  // namespace kelvora::assets
