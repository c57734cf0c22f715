// platform/windows/downloadMark.h
// The mark of a download on Windows (internal to platform/windows; the trust rule calls it).
#pragma once

#include <string>

namespace platform {

// True when the file at the host path carries a Zone.Identifier stream naming the Internet or
// Restricted Sites zone (platform/zoneIdentifier.h): a browser saved it, so whatever site it
// came from may have chosen its name and its contents. A stream that is missing, cannot be read
// or names another zone is no mark.
bool carriesDownloadMark(const std::string& hostPath);

} // namespace platform
