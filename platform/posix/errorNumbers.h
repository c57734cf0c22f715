// platform/posix/errorNumbers.h
// The one translation of a POSIX errno into a DOS error number (internal to platform/posix).
#pragma once

#include "platform/hostLayer.h" // ErrorSubject

#include <cstdint>

namespace platform {

// The DOS error number for errno `error`. Callers capture errno right after the failing call,
// before anything else can overwrite it.
std::uint16_t dosErrorNumber(int error, ErrorSubject subject = ErrorSubject::file);

} // namespace platform
