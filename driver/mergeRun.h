// driver/mergeRun.h
// The merge run's three steps inside the entry's sequence.
#pragma once

#include "text/boundedText.h"

namespace driver {

// Makes the directory; fatal error 1 when ioStatus is not 0 afterwards.
void makeWorkDir(const text::PathText& dir);

// Right after the option loop: workNewDir and workOldDir from the work path, both made. A work
// path that does not fit its text, or whose work directory names do not fit theirs, ends the run
// with fatal error 9 naming it as given, before either is made.
void makeWorkDirectories();

// Removes both work directories; a failure is not tested (ioStatus keeps it).
void removeWorkDirectories();

// Right after the new packet's name: no source parameter removes both work directories and ends
// with fatal error 2.
void testSourceNamed();

// After the packet list is built: extracts and appends every packet, builds the indexes, runs the
// compressor, removes the work directories and ends with exit code 0.
[[noreturn]] void mergePackets();

} // namespace driver
