// driver/errorSites.h
// The driver's checked sites of the run-time error report
// (platform/errorSites.h tells how they are numbered).
#pragma once

#include "platform/ioStatus.h"

#include <array>

namespace driver::site {

// mergeRun: the merged file cut behind its counted blocks
constexpr platform::ErrorSite mergedFileCut{0x0013, 0x0001};

// All of them, for the test that meets each one.
inline constexpr std::array every = {mergedFileCut};

} // namespace driver::site
