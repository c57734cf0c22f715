// settings/archiverCommand.h
// Archiver commands: splitting, locating the program, running the decompressor.
#pragma once

#include "text/boundedText.h"

#include <string>
#include <string_view>

namespace settings {

// The arguments keep the whole argument text a 255-character command can hold (253 characters):
// a cut option would hand the archiver a wrong command.
constexpr std::uint8_t argumentsCapacity = 253;

struct ArchiverCommand {
    // Before resolveArchiver: the whole command text. Afterwards: the program to run, as written
    // when an entry of that name exists, else where searchPath found it.
    text::PathText program;
    text::BoundedText<argumentsCapacity> arguments;
    // After resolveArchiver: the program's host path that the trust check judged, which is what
    // runs (runArchiver), so no entry that appears later under another case or name can run.
    std::string hostProgram;
};

// True when a directory search for the name with attributes 0x3F finds an entry: directories
// count, wildcards are allowed.
bool fileExists(const text::ScratchText& name);

// True when the path (no wildcards) names a file that the trust rule lets Zorvak run or read
// (platform/trust.h): one that no stranger can have planted or changed, and no download.
bool isTrustedPath(const text::ScratchText& path);

// fileExists for a program to run or a zorvak.cfg to read: the entry must also be trusted
// (isTrustedPath); any other counts as absent.
bool usableFile(const text::ScratchText& name);

// True when the path names an existing, trusted entry that is neither a directory nor the volume
// label: a program that may be run.
bool isUsableExistingFile(const text::ScratchText& path);

// The name when `found` takes it, else the first candidate along the ";"-separated list
// (element, "\" unless it ends in ":" or "\", name) that `found` takes; empty when none. A
// candidate that `found` refuses (by default: not trusted, or a directory) is passed over as if
// absent.
text::ScratchText searchPath(const text::ScratchText& name, std::string_view list,
                             bool (*found)(const text::ScratchText& path) = isUsableExistingFile);

// Splits the command into program and arguments and locates the program, in place, with its
// hostProgram; ends the program with fatal error 8 when it is neither where written nor along
// PATH. A program that is not trusted (usableFile) is passed over as if absent. A command that begins with a quoted run
// (the word rule of platform/childProgram.h) has that run, quotes dropped, as its program: a
// path with blanks.
void resolveArchiver(ArchiverCommand& command);

// A selection for the decompressor: the file specs, a blank, and the directory with a trailing
// "\" as one word of the argument text (quoted when it holds a blank).
// Whole, however long the directory: an argument text is never cut.
std::string selection(std::string_view fileSpecs, const text::ScratchText& directory);

// Runs the archiver's hostProgram with the argument text and hands back its status word
// (platform/childProgram.h).
std::uint16_t runArchiver(const ArchiverCommand& archiver, std::string_view argumentText);

// Runs the decompressor with " " + arguments + " " + the current packet's name (quoted when it
// holds a blank) + " " + selection and hands back its status word (platform/childProgram.h). The
// text is handed over whole, however long.
std::uint16_t decompressorStatus(std::string_view selection);

// True (failed) when decompressorStatus is not 0, a child that cannot be started included.
bool runDecompressor(std::string_view selection);

} // namespace settings
