#pragma once
// The IANA time zones built into the Windows executable (generated from the build
// machine's tz database by embed_zones.cmake).
#include <cstddef>

namespace kelvora::platform::tzif {

struct EmbeddedZone {
    const char* name;  // "Asia/Damascus"
    const char* data;  // the zone's TZif file
    size_t size;
};

extern const EmbeddedZone kEmbeddedZones[];
extern const size_t kEmbeddedZoneCount;

}  // namespace kelvora::platform::tzif
