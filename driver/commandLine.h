// driver/commandLine.h
// The entry's sequence: banner, usage text, settings, options, the new packet and the packet list.
#pragma once

#include "text/boundedText.h"

namespace driver {

constexpr const char* programName = "Zorvak";
constexpr const char* programVersion = "1.0.0";

// Appends ".qwk" when the name holds no "." anywhere (stored with capacity 67).
void addDefaultExtension(text::PathText& name);

// Allocates a node from the capped pool, links it behind currentPacket and makes it current.
void appendPacketNode();

// The steps of runProgram, in its order, so each can be run on its own.
// An empty line and the banner line.
void showBanner();
// With fewer than 2 parameters: the usage text and the end of the program with exit code 1, or
// with exit code 0 when the one parameter is "--help" or "-h"; "--version" alone ends the program
// after the banner with exit code 0.
void showUsageWhenTooFew();
// The option loop over the leading "-" parameters; "-d" replaces the settings' work path,
// "--keep-duplicates" sets keepDuplicates, other options are passed over. Leaves paramIndex at the
// new packet's name, sets firstSourceIndex.
void readOptions();
// newPacketName from parameter paramIndex with the default extension; paramIndex moves on.
void takeNewPacketName();
// The packet list from parameter paramIndex on, wildcard patterns expanded through the directory
// search (never to the file newPacketName names; a name without wildcards is taken as written);
// firstPacket is its start, currentPacket its last node.
void buildPacketList();

// The whole run from the banner to the end of the merge; never returns.
[[noreturn]] void runProgram();

} // namespace driver
