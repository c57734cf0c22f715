// run/runState.h
// The run's state that every layer reads: the packet being merged, the new packet, the work
// directories. The driver sets it; the messages of the console name it.
#pragma once

#include "text/boundedText.h"

namespace run {

// One source packet of the list. Nodes come from the capped pool (platform/memoryPool.h).
struct PacketNode {
    text::PathText name;
    PacketNode* next;
};

extern text::PathText newPacketName;
extern PacketNode* currentPacket;   // the node being filled, then the node being merged

extern text::PathText workNewDir;   // workPath + "!!!work.new"
extern text::PathText workOldDir;   // workPath + "!!!work.old"

} // namespace run
