// platform/windows/errorNumbers.h
// The one translation of a Windows error code into a DOS error number (internal to platform/windows).
#pragma once

#include <cstdint>

namespace platform {

// What the failing call was about: a missing entry is "file not found" (2) for a file and "path
// not found" (3) for a directory, as DOS reports them.
enum class ErrorSubject { file, directory };

// The DOS error number for the Windows code `error` (GetLastError, taken right after the call).
std::uint16_t dosErrorNumber(unsigned long error, ErrorSubject subject = ErrorSubject::file);

// Windows codes that mean the disk or the file could take no more: a short write, no error.
bool isFullDisk(unsigned long error);

} // namespace platform
