// extras/packetExtras.h
// The files of today's packets beside MESSAGES.DAT, taken after each packet's own steps and merged
// or carried into workNewDir.
#pragma once

#include "index/indexScan.h"
#include "text/boundedText.h"

#include <cstdint>
#include <span>
#include <string>

namespace extras {

// Right after a packet's own steps, with currentPacket on it: the decompressor extracts the
// packet's CONTROL.DAT, DOOR.ID, TOREADER.EXT, HEADERS.DAT, VOTING.DAT, NEWFILES.DAT and BLT-*.*
// into workOldDir. A non-zero exit code is normal (a packet lacks some of them); a child that
// could not be started or was ended by a signal is fatal error 4. The packet's board is noted
// first (extras/boardMerge.h), with the blocks it kept; an earlier packet's CONTROL.DAT gives the
// names of its conferences; the last packet's CONTROL.DAT, DOOR.ID, TOREADER.EXT, NEWFILES.DAT and
// BLT-*.* move into workNewDir. HEADERS.DAT and VOTING.DAT are appended to workNewDir's with their
// keys raised by `blocksBefore` (the blocks merged before this packet's) x 128, the sections of
// the messages left out as duplicates dropped and the keys behind them moved down
// (messages/duplicates.h, droppedBlocks); one that is not sound (extras/keyedSections.h) counts
// as absent, with a warning line. HEADERS.DAT is kept only while every packet had one. Nothing of the extraction
// is left in workOldDir. A failed open, read, write, rename or delete ends the program with the
// run-time error report.
void takePacketFiles(std::int32_t blocksBefore, std::int32_t packetBlocks);

// Whom a packet was made for and by which board, from its CONTROL.DAT.
struct PacketIdentity {
    std::string boardId;    // line 5 after the comma, blanks stripped, upper case; empty: none
    std::string userName;   // line 7 as it stands; empty: none
};

// Of the CONTROL.DAT in `directory`; empty when there is none. Its read is checked.
PacketIdentity controlIdentity(const text::PathText& directory);

// Of the CONTROL.DAT the last takePacketFiles took; empty when that packet had none.
const PacketIdentity& takenIdentity();

// The keys of the merged VOTING.DAT, ascending: the header offsets of votes and polls, which get
// no index entry.
std::span<const std::uint64_t> unindexedOffsets();

// After the index build: workNewDir's CONTROL.DAT lists every conference of `indexed`
// (extras/controlFile.h, completeControl). Written anew only when that changes it.
void completeControlFile(const ndx::ConferenceSet& indexed);

} // namespace extras
