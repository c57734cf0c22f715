// index/indexScan.h
// Rebuilding every conference index and PERSONAL.NDX from the merged message file.
#pragma once

#include "messages/messageFile.h"

namespace ndx {

// Prints an empty line and "Creating index files ...", then walks `messages` from block 1 by each
// header's blockCount and appends each message's entries to the index files in workNewDir. Ends at
// a non-positive blockCount, at a block that cannot be read whole, or at the end of the file; that
// test looks at the positioning and read alone and leaves ioStatus as it stands.
void buildIndexes(messages::MessageFile& messages);

} // namespace ndx
