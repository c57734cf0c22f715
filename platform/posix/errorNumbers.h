// platform/posix/errorNumbers.h
// The one translation of a POSIX errno into a DOS error number (internal to platform/posix).
#pragma once

#include <cstdint>

namespace platform {

// What the failing call was about: a missing entry is "file not found" (2) for a file and "path
// not found" (3) for a directory, as DOS reports them.
enum class ErrorSubject { file, directory };

// The DOS error number for errno `error`. Callers capture errno right after the failing call,
// before anything else can overwrite it.
std::uint16_t dosErrorNumber(int error, ErrorSubject subject = ErrorSubject::file);

} // namespace platform
