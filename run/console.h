// run/console.h
// Console lines and the fatal errors that end a run in the program's own words.
#pragma once

#include "text/boundedText.h"

#include <cstdint>
#include <string_view>

namespace run {

// Writes the text and the host's line end to standard output in one write; the write is not
// tested. A text of more than 252 characters is cut to its first 252.
void printLine(const text::ScratchText& line);
// The line end alone.
void printBlankLine();
// The whole line, however long (one that names a packet of 255 characters), as printLine writes.
void printWholeLine(std::string_view line);

// A blank line and the whole line on standard output, for a note that names boards.
void note(std::string_view line);

// A blank line and the whole line on standard error, where warnings go.
void warn(std::string_view line);

// A packet's name as every message shows it: in full, and as the host writes a path.
text::ScratchText shownName(const text::ScratchText& name);

constexpr std::uint8_t nameTooLong = 9;

// Writes an empty line and the message of `code` (2 to 9) on standard error, takes back what the
// run made (platform/runCleanup.h: its work directories, a set-aside packet) and ends the program
// with exit code 1. Codes 3 to 6 name currentPacket,
// code 7 newPacketName (run/runState.h), each in full and as the host writes a path; code
// 9 the name that fatalNameTooLong was given, in full and as given.
[[noreturn]] void fatalError(std::uint8_t code);

// fatalError's message (code 2 to 8) followed by the reason line `name` + ": " + `reason` + ".", whole.
[[noreturn]] void fatalErrorBecause(std::uint8_t code, std::string_view name, std::string_view reason);

// A message of its own (and the reason line `name` + ": " + `reason` + "." when `name` is not
// empty), written as fatalError writes its messages, whole; exit code 1.
[[noreturn]] void fatalMessage(std::string_view message, std::string_view name = {}, std::string_view reason = {});

// Fatal error 1, "Error creating temporary work directory, " + the directory + ": " + the reason
// + ".", whole.
[[noreturn]] void fatalWorkDirectory(std::string_view directory, std::string_view reason);

// Fatal error 9, "Error: name too long, " + the name + ".": a packet name, the work path or an
// archiver command that does not fit its text, named as the user gave it. A cut name could be
// another file's, so the run stops before anything is extracted.
[[noreturn]] void fatalNameTooLong(std::string_view name);

// "Error: not enough memory." after an empty line on standard error, exit code 1: the host
// refused memory the run needs (the pool's own limit is run-time error 203).
[[noreturn]] void fatalOutOfMemory();

} // namespace run
