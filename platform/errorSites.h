// platform/errorSites.h
// The platform's checked sites of the run-time error report, with the location each shows as
// SSSS:OOOO.
#pragma once

#include "platform/ioStatus.h"

#include <array>

// Each layer lists its own sites in its errorSites.h: a segment per source file, the offset
// numbering the checks in it, so a location never moves when the code around a check does. A
// location once given is never reused for another check. Segments 0x0013 the driver's, 0x003N
// messages', 0x004N the index's, 0x005N the extras', 0x00FN the platform's.
namespace platform::site {

// the memory pool: an allocation the capped pool cannot meet
constexpr ErrorSite poolAllocation{0x00F0, 0x0001};

// recordFile: records held in a buffer, written before a child runs or a directory changes
constexpr ErrorSite heldRecords{0x00F1, 0x0001};

// All of them, for the test that meets each one.
inline constexpr std::array every = {poolAllocation, heldRecords};

} // namespace platform::site
