// platform/parameters.h
// The program's parameters as the shell gave them.
#pragma once

#include "text/boundedText.h"

#include <string_view>

namespace platform {

// Called once by main before anything else. On POSIX it first opens /dev/null on each of the
// standard descriptors 0, 1 and 2 that is closed (ending the program with exit code 1 when it
// cannot), so that no file opened later takes their numbers. It ignores SIGPIPE, so that a
// console whose reader is gone makes the console writes fail instead of ending the program, and
// SIGXFSZ, so that a file-size limit shows as a short write instead of ending the program in the
// middle of a file.
void initParameters(int argc, char** argv);

// The program's arguments as UTF-8, for a program whose main reads argv itself (the archivers;
// initParameters does the same first): on Windows argv is made again from the wide command
// line, since the runtime's argv holds the ANSI code page, where other characters become "?";
// elsewhere argv stays as the shell gave it. Call first thing in main.
void takeHostArguments(int& argc, char**& argv);

// The number of parameters after the program's own path.
int parameterCount();

// Parameter n, 1 to parameterCount(), as the shell gave it (the first 255 bytes); parameter 0 is
// the program's own path; any other n gives the empty text.
text::ScratchText parameter(int n);

// Parameter n whole, however long, for the checks that a name fits its text and for naming one
// that does not; the same n as for parameter. Valid for the whole run.
std::string_view wholeParameter(int n);

} // namespace platform
