// driver/mergeRun.h
// The merge run's three steps inside the entry's sequence.
#pragma once

#include "text/boundedText.h"

namespace driver {

// Makes the directory; fatal error 1 when ioStatus is not 0 afterwards.
void makeWorkDir(const text::PathText& dir);

// Right after the option loop: workNewDir and workOldDir from the work path, both made.
void makeWorkDirectories();

// Right after the new packet's name: no source parameter removes both work directories and ends
// with fatal error 2.
void testSourceNamed();

// After the packet list is built: extracts and appends every packet, builds the indexes, runs the
// compressor, removes the work directories and ends with exit code 0.
[[noreturn]] void mergePackets();

} // namespace driver
