// messages/errorSites.h
// The checked sites of the run-time error report in the message files' code
// (platform/errorSites.h tells how they are numbered).
#pragma once

#include "platform/ioStatus.h"

#include <array>

namespace messages::site {

// messageFile: the walk over a packet's headers
constexpr platform::ErrorSite messageWalkEndOfFile{0x0031, 0x0001};
constexpr platform::ErrorSite messageWalkRead{0x0031, 0x0002};

// packetAppend: a piece of a later packet read, a run of its blocks written into the merged file
constexpr platform::ErrorSite copyRead{0x0032, 0x0001};
constexpr platform::ErrorSite copyWrite{0x0032, 0x0002};

// duplicates: a later packet's message read for its hash or its comparison, an earlier one read back
constexpr platform::ErrorSite duplicateRead{0x0033, 0x0001};
constexpr platform::ErrorSite duplicateReadBack{0x0033, 0x0002};

// All of them, for the test that meets each one.
inline constexpr std::array every = {messageWalkEndOfFile, messageWalkRead,  copyRead, copyWrite,
                                     duplicateRead,        duplicateReadBack};

} // namespace messages::site
