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
constexpr ErrorSite messageWalkRead{0x0031, 0x0002};

// blockCopier: one chunk of a later packet copied into the merged file
constexpr ErrorSite copyRead{0x0032, 0x0001};
constexpr ErrorSite copyWrite{0x0032, 0x0002};

// duplicates: a later packet's message read for its hash or its comparison, an earlier one read back
constexpr ErrorSite duplicateRead{0x0033, 0x0001};
constexpr ErrorSite duplicateReadBack{0x0033, 0x0002};

// indexRecord: one record appended to an index file
constexpr ErrorSite indexOpen{0x0041, 0x0001};
constexpr ErrorSite indexSize{0x0041, 0x0002};
constexpr ErrorSite indexSeek{0x0041, 0x0003};
constexpr ErrorSite indexWrite{0x0041, 0x0004};
constexpr ErrorSite indexClose{0x0041, 0x0005};

// indexScan: the walk over the merged file
constexpr ErrorSite indexScanRead{0x0042, 0x0001};
constexpr ErrorSite indexScanSize{0x0042, 0x0002};

// packetExtras: a packet's other files (CONTROL.DAT, HEADERS.DAT, ...) read, merged, carried
constexpr ErrorSite extrasRead{0x0051, 0x0001};
constexpr ErrorSite extrasWrite{0x0051, 0x0002};
constexpr ErrorSite extrasDelete{0x0051, 0x0003};
constexpr ErrorSite extrasRename{0x0051, 0x0004};

// the memory pool: an allocation the capped pool cannot meet
constexpr ErrorSite poolAllocation{0x00F0, 0x0001};

// recordFile: records held in a buffer, written before a child runs or a directory changes
constexpr ErrorSite heldRecords{0x00F1, 0x0001};

// All of them, for the test that meets each one.
inline constexpr std::array every = {mergedFileCut, messageWalkEndOfFile, messageWalkRead,   copyRead,
                                     copyWrite,     duplicateRead,        duplicateReadBack, indexOpen,
                                     indexSize,     indexSeek,            indexWrite,        indexClose,
                                     indexScanRead, indexScanSize,        extrasRead,        extrasWrite,
                                     poolAllocation, heldRecords};

// The checks after a directory operation, which the fault hook does not reach: whole runs that
// take a work directory from under the run meet them.
inline constexpr std::array directoryOperations = {extrasDelete, extrasRename};

} // namespace platform::site
