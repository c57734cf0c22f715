// extras/boardMerge.h
// A merge of packets from several boards: their conferences kept apart, and ZORVAK.MAP.
#pragma once

#include "messages/messageFile.h"

#include <cstdint>

namespace extras {

// Right after a packet's other files are extracted into workOldDir, before they are taken: the
// packet's board (its CONTROL.DAT's BBS ID), the conferences it lists and their names, its
// DOOR.ID's control name, and where its blocks lie in the merged file.
void noteBoardPacket(std::int32_t blocksBefore, std::int32_t packetBlocks);

// True once keepBoardsApart has found two or more boards.
bool boardsKeptApart();

// Before the index build, with the merged file open: with two or more boards, the numbering of
// extras/boardNumbers.h, each renumbered message's header given its merged number, the
// "Conference:" lines of workNewDir's HEADERS.DAT and VOTING.DAT and the AREA lines of its
// TOREADER.EXT following, and a blank line and the note naming the boards on standard output.
// Nothing with one board.
void keepBoardsApart(messages::MessageFile& merged);

// After the index build, when the boards are kept apart: workNewDir's CONTROL.DAT written for
// them (extras/controlFile.h, boardsControl) and ZORVAK.MAP beside it.
void writeBoardFiles();

} // namespace extras
