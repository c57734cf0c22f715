// index/errorSites.h
// The checked sites of the run-time error report in the index files' code
// (platform/errorSites.h tells how they are numbered).
#pragma once

#include "platform/ioStatus.h"

#include <array>

namespace ndx::site {

// indexRecord: one record appended to an index file
constexpr platform::ErrorSite indexOpen{0x0041, 0x0001};
constexpr platform::ErrorSite indexSize{0x0041, 0x0002};
constexpr platform::ErrorSite indexSeek{0x0041, 0x0003};
constexpr platform::ErrorSite indexWrite{0x0041, 0x0004};
constexpr platform::ErrorSite indexClose{0x0041, 0x0005};

// indexScan: the walk over the merged file
constexpr platform::ErrorSite indexScanRead{0x0042, 0x0001};
constexpr platform::ErrorSite indexScanSize{0x0042, 0x0002};

// All of them, for the test that meets each one.
inline constexpr std::array every = {indexOpen,  indexSize,     indexSeek,    indexWrite,
                                     indexClose, indexScanRead, indexScanSize};

} // namespace ndx::site
