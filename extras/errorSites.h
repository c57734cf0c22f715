// extras/errorSites.h
// The checked sites of the run-time error report in the code of a packet's other files
// (platform/errorSites.h tells how they are numbered).
#pragma once

#include "platform/ioStatus.h"

#include <array>

namespace extras::site {

// packetExtras: a packet's other files (CONTROL.DAT, HEADERS.DAT, ...) read, merged, carried
constexpr platform::ErrorSite extrasRead{0x0051, 0x0001};
constexpr platform::ErrorSite extrasWrite{0x0051, 0x0002};
constexpr platform::ErrorSite extrasDelete{0x0051, 0x0003};
constexpr platform::ErrorSite extrasRename{0x0051, 0x0004};

// The ones the fault hook reaches, for the test that meets each one.
inline constexpr std::array every = {extrasRead, extrasWrite};

// The checks after a directory operation, which the fault hook does not reach: whole runs that
// take a work directory from under the run meet them.
inline constexpr std::array directoryOperations = {extrasDelete, extrasRename};

} // namespace extras::site
