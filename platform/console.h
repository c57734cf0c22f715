// platform/console.h
// Standard output, shared with the child programs, and the end of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The host's line end: LF on POSIX, CR LF on Windows.
extern const std::string_view lineEnd;

// Writes the bytes to standard output exactly, in one write where the system allows; a failure
// is not reported. Nothing is held back in a buffer, so a child started afterwards writes below.
void writeStandardOutput(const char* bytes, std::size_t count);

// The same for standard error, where failures, their reasons and warnings go.
void writeStandardError(const char* bytes, std::size_t count);

// Ends the program with the exit code; an interrupt kept since catchInterrupts ends it by that
// interrupt instead (platform/runCleanup.h). Open files are left for the system to close.
[[noreturn]] void exitProgram(std::uint8_t code);

} // namespace platform
