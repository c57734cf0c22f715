// driver/mergeRun.h
// The merge run's three steps inside the entry's sequence.
#pragma once

#include "text/boundedText.h"

#include <cstdint>

namespace driver {

// An index record holds a message's block number as a single of 24 significant bits: no number
// past 2^24 is exact, so MESSAGES.DAT holds at most this many blocks (2 GiB).
constexpr std::int64_t mostMessageFileBlocks = 16777216;

// True when a MESSAGES.DAT of the first block and `blocks` counted blocks would pass that.
bool passesIndexRange(std::int64_t blocks);

// Makes the directory; fatal error 1 when ioStatus is not 0 afterwards.
void makeWorkDir(const text::PathText& dir);

// Right after the option loop: workNewDir and workOldDir from the work path, both made. A work
// path that does not fit its text, or is longer than settings::longestWorkPath (the names of the
// files in the work directories would not fit theirs), ends the run with fatal error 9 naming it
// as given, before either is made.
void makeWorkDirectories();

// Removes both work directories; a failure is not tested (ioStatus keeps it).
void removeWorkDirectories();

// Right after the new packet's name: no source parameter removes both work directories and ends
// with fatal error 2.
void testSourceNamed();

// After the packet list is built: extracts and appends every packet, builds the indexes, runs the
// compressor, removes the work directories and ends with exit code 0. A packet that would take
// MESSAGES.DAT past mostMessageFileBlocks ends the run with fatal error 6 and its reason line.
[[noreturn]] void mergePackets();

} // namespace driver
