// platform/errorSites.h
// Every checked site of the run-time error report, with the location it shows as SSSS:OOOO.
#pragma once

#include "platform/ioStatus.h"

#include <array>

// One registry, so that no two checks share a location and a location never moves when the code
// around a check does. A segment per source file, the offset numbering the checks in it; a
// location once given is never reused for another check.
namespace platform::site {

// mergeRun: the merged file cut behind its counted blocks
constexpr ErrorSite mergedFileCut{0x0013, 0x0001};

// messageFile: the walk over a packet's headers
constexpr ErrorSite messageWalkEndOfFile{0x0031, 0x0001};

// blockCopier: one chunk of a later packet copied into the merged file
constexpr ErrorSite copyRead{0x0032, 0x0001};
constexpr ErrorSite copyWrite{0x0032, 0x0002};

// indexRecord: one record appended to an index file
constexpr ErrorSite indexOpen{0x0041, 0x0001};
constexpr ErrorSite indexSize{0x0041, 0x0002};
constexpr ErrorSite indexSeek{0x0041, 0x0003};
constexpr ErrorSite indexWrite{0x0041, 0x0004};
constexpr ErrorSite indexClose{0x0041, 0x0005};

// the memory pool: an allocation the capped pool cannot meet
constexpr ErrorSite poolAllocation{0x00F0, 0x0001};

// All of them, for the test that meets each one.
inline constexpr std::array every = {mergedFileCut, messageWalkEndOfFile, copyRead,  copyWrite,  indexOpen,
                                     indexSize,     indexSeek,            indexWrite, indexClose, poolAllocation};

} // namespace platform::site
