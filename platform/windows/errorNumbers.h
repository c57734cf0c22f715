// platform/windows/errorNumbers.h
// The one translation of a Windows error code into a DOS error number (internal to platform/windows).
#pragma once

#include "platform/hostLayer.h" // ErrorSubject

#include <cstdint>

namespace platform {

// The DOS error number for the Windows code `error` (GetLastError, taken right after the call).
std::uint16_t dosErrorNumber(unsigned long error, ErrorSubject subject = ErrorSubject::file);

// Windows codes that mean the disk or the file could take no more: a short write, no error.
bool isFullDisk(unsigned long error);

} // namespace platform
