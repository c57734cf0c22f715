// driver/mergeRun.cpp
// The merge run: work directories, extraction and appending of every packet, indexes, compression.
#include "driver/mergeRun.h"

#include "driver/errorSites.h"
#include "driver/programState.h"
#include "extras/boardMerge.h"
#include "extras/packetExtras.h"
#include "index/indexScan.h"
#include "messages/duplicates.h"
#include "messages/messageFile.h"
#include "messages/packetAppend.h"
#include "platform/childProgram.h"
#include "platform/console.h"
#include "platform/dirSearch.h"
#include "platform/directories.h"
#include "platform/entryChecks.h"
#include "platform/hostNames.h"
#include "platform/ioStatus.h"
#include "platform/memoryPool.h"
#include "platform/parameters.h"
#include "platform/paths.h"
#include "platform/recordFile.h"
#include "platform/runCleanup.h"
#include "run/console.h"
#include "settings/archiverCommand.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

namespace {

messages::MessageFile newMessageFile;
messages::MessageFile oldMessageFile;
std::int32_t mergedBlocks = 0;
std::int32_t packetBlocks = 0;
std::uint16_t messageCount = 0;
bool copyFailed = false;

// Every entry a directory search can hand out.
constexpr std::uint8_t anyAttributes = 0x3F;

// Appended to the new packet's name while an existing file of that name is set aside.
constexpr const char* setAsideSuffix = ".!!!old";

// The most blocks one message can count: its count field is read as a 16-bit signed number.
constexpr std::int32_t maxMessageBlocks = 32767;

// A merge whose MESSAGES.DAT would pass 2 GiB stops at the packet that takes it there, before
// anything of that packet is appended.
void stopWhenPastIndexRange(std::int64_t blocks)
{
    if (passesIndexRange(blocks))
        run::fatalErrorBecause(6, run::shownName(run::currentPacket->name).view(),
                               "the merged messages would pass 2 GiB, which index files cannot address");
}

text::ScratchText messageFileName(const text::PathText& dir)
{
    return text::ScratchText(dir) + "\\" + "messages.dat";
}

// What a packet brought, from its CONTROL.DAT: whom its letters are for, and the board whose
// later packets may repeat its messages.
void notePacketSource(const extras::PacketIdentity& identity, std::int32_t blocksBefore,
                      std::int32_t keptBlocks)
{
    ndx::notePacketUser(blocksBefore + 1, identity.userName);
    messages::notePacket(identity.boardId, blocksBefore + 1, keptBlocks);
}

void mergeFirstPacket()
{
    if (settings::runDecompressor(settings::selection("messages.dat", run::workNewDir)))
        run::fatalError(3);
    platform::openMode = platform::openReadWrite;
    platform::openRecordFile(newMessageFile, messageFileName(run::workNewDir), messages::blockSize);
    // A decompressor that reports success without leaving the file would otherwise only show at
    // the next packet, under that packet's name, or not at all when there is none.
    if (platform::takeIoStatus() != 0)
        run::fatalError(3);
    messages::countMessageBlocks(newMessageFile, mergedBlocks, messageCount);
    stopWhenPastIndexRange(mergedBlocks);
    extras::takePacketFiles(0, mergedBlocks);
    notePacketSource(extras::takenIdentity(), 0, mergedBlocks);
}

void mergeLaterPacket()
{
    if (settings::runDecompressor(settings::selection("CONTROL.DAT", run::workNewDir)))
        run::fatalError(4);
    // Its board, before its messages go in: only an earlier packet of the same board can hold
    // them already. Read here, it holds even when the extra run for the packet's other files fails.
    const extras::PacketIdentity identity = extras::controlIdentity(run::workNewDir);
    const bool leaveOutDuplicates = !keepDuplicates && messages::mayHoldDuplicates(identity.boardId);
    if (settings::runDecompressor(settings::selection("messages.dat", run::workOldDir)))
        run::fatalError(5);
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(oldMessageFile, messageFileName(run::workOldDir), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    // The 2 GiB check comes before anything of the packet is appended. The append walks the
    // headers itself; only a packet large enough to take the merge there is walked first.
    const std::uint16_t opened = platform::takeIoStatus();
    const std::int32_t fileBlocks = platform::recordFileSize(oldMessageFile);
    platform::ioStatus = opened;
    if (passesIndexRange(std::int64_t{mergedBlocks} + fileBlocks + maxMessageBlocks)) {
        messages::countMessageBlocks(oldMessageFile, packetBlocks, messageCount);
        stopWhenPastIndexRange(std::int64_t{mergedBlocks} + packetBlocks);
        platform::ioStatus = opened;
    }

    const messages::AppendedPacket appended = messages::appendPacket(
        oldMessageFile, newMessageFile, mergedBlocks, leaveOutDuplicates ? identity.boardId : std::string_view());
    packetBlocks = appended.blocks;
    copyFailed = appended.failed;
    const std::int32_t keptBlocks = appended.keptBlocks;

    platform::closeRecordFile(oldMessageFile);
    platform::deleteFile(messageFileName(run::workOldDir));
    // Left pending, a failed close or delete would make the next packet count 0 blocks and
    // vanish from the new packet without a word.
    platform::takeIoStatus();
    if (copyFailed)
        run::fatalError(6);
    extras::takePacketFiles(mergedBlocks, packetBlocks);
    notePacketSource(identity, mergedBlocks, keptBlocks);
    mergedBlocks += keptBlocks;
}

// The file the new packet's name reaches, under the name it has (the case rule may find it
// spelled otherwise); empty when there is none.
text::ScratchText existingPacketFile()
{
    // A name with wildcards would reach some other file; the compressor takes it as a name.
    if (text::positionOf("*", run::newPacketName) != 0 || text::positionOf("?", run::newPacketName) != 0)
        return text::ScratchText();
    platform::SearchRecord search;
    if (platform::findFirst(run::newPacketName, platform::attributeHidden, search) != 0)
        return text::ScratchText();
    return platform::splitPath(run::newPacketName).directory + search.name;
}

// The name of another entry of the packet's directory whose name differs from the file's only
// in case; empty when there is none. Once the file is set aside, the new packet's name would
// reach that twin: the compressor would update it, and the put-back could not name the file again.
text::ScratchText caseTwin(const text::ScratchText& packetFile)
{
    const platform::PathParts parts = platform::splitPath(packetFile);
    const text::ScratchText own = parts.name + parts.extension;
    const text::ScratchText wanted = text::upperCase(own);
    platform::SearchRecord search;
    std::uint16_t status = platform::findFirst(parts.directory + "*.*", anyAttributes, search);
    for (; status == 0; status = platform::findNext(search))
        if (text::upperCase(search.name) == wanted && search.name != own)
            return search.name;
    return text::ScratchText();
}

// Runs the compressor over workNewDir. A compressor handed an existing packet updates it, and
// index files of an earlier run that this one does not make would stay in it, pointing into
// other messages; so an existing file of the new packet's name is set aside under
// setAsideSuffix until the compressor is done: deleted when it succeeded, put back in place of
// whatever it left when it failed. The old packet thus exists under one of the two names at
// every moment.
void compressNewPacket()
{
    const text::ScratchText packetFile = existingPacketFile();
    const text::ScratchText setAside = packetFile + setAsideSuffix;
    const bool existing = !packetFile.empty();
    // Nothing after this point looks at a failure left pending by the close before; it must not
    // be taken for a failed rename.
    platform::takeIoStatus();
    if (existing) {
        if (!caseTwin(packetFile).empty())
            run::fatalError(7);
        // A set-aside file already there is the only copy of some packet, left by a run that was
        // killed: it stays, and so does everything else.
        // Known to the clean-up before the rename: an interrupt is acted on only after it.
        platform::putBackOnFailure(setAside, packetFile);
        platform::renameFile(packetFile, setAside);
        if (platform::takeIoStatus() != 0) {
            platform::keepReplacement();
            run::fatalError(7);
        }
    }

    // With no packet there before, what a failed compressor leaves under the name is half a packet.
    if (!existing)
        platform::putBackOnFailure(text::ScratchText(), run::newPacketName);
    const std::string arguments = " " + settings::programSettings.compress.arguments.str() + " "
                                  + platform::quotedWord(run::newPacketName.view()) + " "
                                  + platform::quotedWord(run::workNewDir.str() + "\\*.*");
    // A failure puts the set-aside file back in place of whatever the compressor left.
    if (settings::runArchiver(settings::programSettings.compress, arguments) != 0)
        run::fatalError(7);
    platform::keepReplacement();
    if (existing) {
        platform::deleteFile(setAside);
        // A set-aside file that cannot be deleted is harmless where it is; the new packet is made.
        platform::takeIoStatus();
    }
}

// Once gone, no longer the clean-up's; one that something left a file in stays its own, so a run
// that fails later still removes it whole (a failure of the removal stays in ioStatus).
void removeWorkDir(const text::PathText& dir)
{
    platform::removeDirectory(dir);
    if (platform::entryFacts(dir).kind == platform::EntryKind::missing)
        platform::forgetRunDirectory(dir);
}

// Why a source packet cannot be merged; null when it can.
const char* sourceProblem(const text::PathText& name)
{
    const platform::EntryFacts facts = platform::entryFacts(name);
    switch (facts.kind) {
    case platform::EntryKind::missing:
        return "no such file";
    case platform::EntryKind::folder:
        return "is a folder";
    case platform::EntryKind::other:
        return "is not a regular file";
    case platform::EntryKind::file:
        break;
    }
    return facts.readable ? nullptr : "cannot be read";
}

// The name as the host would hold it in its folder: after the last separator, and on Windows
// after a drive given without one.
std::string_view baseName(std::string_view name)
{
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
#ifdef _WIN32
    else if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
#endif
    return name;
}

// Why the new packet cannot be made; empty when it can. Each reason is one the user can act on
// before a single packet is extracted; the compressor would otherwise meet it at the very end.
std::string newPacketProblem()
{
    const std::string_view base = baseName(run::newPacketName.view());
    if (!platform::isPlainFileName(base))
        return "is not a plain file name";
    const text::ScratchText folder =
        text::ScratchText(run::newPacketName.view().substr(0, run::newPacketName.length - base.size())) + ".";
    const platform::EntryFacts folderFacts = platform::entryFacts(folder);
    if (folderFacts.kind != platform::EntryKind::folder)
        return "no such folder";
    const platform::EntryFacts facts = platform::entryFacts(run::newPacketName);
    if (facts.kind == platform::EntryKind::folder)
        return "is a folder";
    if (!folderFacts.writable)
        return "the folder is not writable";
    const text::ScratchText found = existingPacketFile();
    const text::ScratchText packetFile = found.empty() ? text::ScratchText(run::newPacketName) : found;
    // Before the rest: while another run makes the packet, its set-aside file is no left-over.
    if (!platform::lockNewFile(packetFile))
        return "another run is making it";
    const text::ScratchText setAside = packetFile + setAsideSuffix;
    if (platform::entryFacts(setAside).kind != platform::EntryKind::missing)
        return std::string(run::shownName(setAside).view())
               + " is there from a run that was stopped: keep the packet you want, delete or rename the other";
    if (!found.empty()) {
        const text::ScratchText twin = caseTwin(found);
        if (!twin.empty())
            return std::string(twin.view()) + " has the same name but for case";
        if (!facts.writable)
            return "is read-only";
    }
    return std::string();
}

// After the packet list is built and before any archiver runs, so that a run that cannot end
// well stops with nothing extracted.
void checkBeforeExtracting()
{
    for (run::PacketNode* node = firstPacket; node != nullptr; node = node->next) {
        if (const char* reason = sourceProblem(node->name)) {
            run::currentPacket = node;
            run::fatalErrorBecause(node == firstPacket ? 3 : 4, run::shownName(node->name).view(), reason);
        }
    }
    const std::string reason = newPacketProblem();
    if (!reason.empty())
        run::fatalErrorBecause(7, run::shownName(run::newPacketName).view(), reason);
}

} // namespace

bool passesIndexRange(std::int64_t blocks)
{
    return 1 + blocks > mostMessageFileBlocks;
}

void makeWorkDir(const text::PathText& dir)
{
    std::string reason;
    if (!platform::makeRunDirectory(dir, reason))
        run::fatalWorkDirectory(run::shownName(dir).view(), reason);
}

void makeWorkDirectories()
{
    const text::ScratchText newDir = text::ScratchText(settings::programSettings.workPath) + "!!!work.new";
    const text::ScratchText oldDir = text::ScratchText(settings::programSettings.workPath) + "!!!work.old";
    // Cut, the work path would put the work directories somewhere else, and a cut name of a file
    // in them another file; the longest is a work directory, "\" and an 8.3 name.
    settings::stopWhenCut(settings::givenWorkPath);
    if (settings::programSettings.workPath.length > settings::longestWorkPath)
        run::fatalNameTooLong(settings::givenWorkPath.text);
    run::workNewDir = newDir;
    run::workOldDir = oldDir;
    makeWorkDir(run::workNewDir);
    makeWorkDir(run::workOldDir);
}

void removeWorkDirectories()
{
    removeWorkDir(run::workNewDir);
    removeWorkDir(run::workOldDir);
}

void testSourceNamed()
{
    if (firstSourceIndex > platform::parameterCount()) {
        removeWorkDirectories();
        run::fatalError(2);
    }
}

namespace {

// After the compressor succeeded: what the new packet holds, in one line.
// Whole: the new packet's name may take 255 characters.
void printSummary(std::uint32_t packets)
{
    std::string line = run::shownName(run::newPacketName).str() + ": " + std::to_string(ndx::lettersIndexed())
                       + " letters from " + std::to_string(packets) + " packets";
    const std::uint32_t duplicates = messages::duplicatesLeftOut();
    if (duplicates > 0)
        line += ", " + std::to_string(duplicates) + " duplicates left out";
    run::printBlankLine();
    run::printWholeLine(line + ".");
}

} // namespace

void mergePackets()
{
    checkBeforeExtracting();
    std::uint32_t packets = 0;
    run::currentPacket = firstPacket;
    while (run::currentPacket != nullptr) {
        ++packets;
        if (run::currentPacket == firstPacket)
            mergeFirstPacket();
        else
            mergeLaterPacket();
        run::PacketNode* next = run::currentPacket->next;
        platform::poolRelease(run::currentPacket, sizeof(run::PacketNode));
        run::currentPacket = next;
    }

    // Behind the counted blocks lie only what no walk took: the first packet's blocks behind the
    // header its walk stopped at (old messages the index scan would take up again, where the
    // later packets did not cover them) or a zip bomb's zeros. Neither is part of the merge.
    platform::truncateRecordFile(newMessageFile, mergedBlocks + 1);
    platform::checkIoStatus(site::mergedFileCut);

    removeWorkDir(run::workOldDir);
    // Left pending, a failed removal would surface in the index writer as a run-time error that
    // has nothing to do with the indexes.
    platform::takeIoStatus();
    extras::keepBoardsApart(newMessageFile);
    static ndx::ConferenceSet indexed;
    ndx::buildIndexes(newMessageFile, extras::unindexedOffsets(), &indexed);
    platform::closeRecordFile(newMessageFile);
    if (extras::boardsKeptApart())
        extras::writeBoardFiles();
    else
        extras::completeControlFile(indexed);

    compressNewPacket();
    removeWorkDir(run::workNewDir);
    platform::takeIoStatus();
    platform::releaseNewFileLock();
    printSummary(packets);
    platform::exitProgram(0);
}

} // namespace driver
