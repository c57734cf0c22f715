// driver/console.h
// Console lines and the fatal errors that end a run in the program's own words.
#pragma once

#include "text/boundedText.h"

#include <cstdint>

namespace driver {

// Writes the text and CR LF to standard output in one write; the write is not tested. A text of
// more than 252 characters is cut to its first 252.
void printLine(const text::ScratchText& line);
// CR LF alone.
void printBlankLine();

// Writes an empty line and the message of `code` (1 to 8) and ends the program with exit code 1.
// Cleans nothing up: open files and the work directories stay. Codes 3 to 6 name currentPacket,
// code 7 newPacketName (driver/programState.h), each in full and as the host writes a path.
[[noreturn]] void fatalError(std::uint8_t code);

} // namespace driver
