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

// The whole run from the banner to the end of the merge; never returns.
[[noreturn]] void runProgram();

} // namespace driver
