// platform/runtimeError.h
// The run-time error report that ends the program after a failed check or an exhausted pool.
#pragma once

#include "platform/ioStatus.h"

#include <cstdint>

namespace platform {

// Writes "Runtime error NNN at SSSS:OOOO." and the line end to standard error (NNN three decimal
// digits, SSSS and OOOO upper-case hexadecimal), takes back what the run registered
// (platform/runCleanup.h) and ends the program with `number` as its exit code.
[[noreturn]] void runtimeError(std::uint16_t number, ErrorSite site);

} // namespace platform
