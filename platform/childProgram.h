// platform/childProgram.h
// Running a child program and reading its DOS exit status word.
#pragma once

#include "text/boundedText.h"

#include <cstdint>

namespace platform {

// The status word for a child that could not be started at all.
constexpr std::uint16_t childNotStarted = 0xFF00;

// Runs the program (a DOS path, mapped like any path) with the argument text split into words at
// runs of characters at or below the blank, every "\" in a word turned into "/"; nothing is cut.
// No shell; the child inherits the environment and the console; waits for its end. Standard output
// holds nothing back, so the child's lines follow ours. The status word: high byte 0 and the exit
// code for a normal end; high byte 1 when SIGINT, SIGTERM or SIGHUP ended it; high byte 2 for any
// other signal; childNotStarted when it could not be started.
std::uint16_t runChild(const text::ScratchText& program, const text::ScratchText& arguments);

} // namespace platform
