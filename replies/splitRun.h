// replies/splitRun.h
// The run of --split-replies: the replies a reader wrote for a merged packet, one reply packet
// per board.
#pragma once

namespace replies {

// With parameter `first` NEWQWK (REPFILE after it, nothing else) and both work directories made:
// ZORVAK.MAP and DOOR.ID from NEWQWK into workNewDir, every file of REPFILE into workOldDir, both
// through the decompressor; then, for each board with something to send, ID.REP in REPFILE's
// folder, made by the compressor from workNewDir. Existing ID.REP files are set aside until
// every one is made: deleted then, put back when one fails. REPFILE is never changed. Prints a
// blank line and ID + ".REP: " + N + " replies." per packet made, removes the work directories
// and ends with exit code 0; any failure ends with a fatal message, nothing made, the work
// directories removed.
[[noreturn]] void splitReplies(int first);

} // namespace replies
