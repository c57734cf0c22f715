// driver/mergeRun.cpp
// The merge run: work directories, extraction and appending of every packet, indexes, compression.
#include "driver/mergeRun.h"

#include "driver/console.h"
#include "driver/programState.h"
#include "index/indexScan.h"
#include "messages/blockCopier.h"
#include "messages/messageFile.h"
#include "platform/childProgram.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/memoryPool.h"
#include "platform/parameters.h"
#include "platform/recordFile.h"
#include "settings/archiverCommand.h"
#include "settings/configFile.h"

#include <cstdint>

namespace driver {

namespace {

messages::MessageFile newMessageFile;
messages::MessageFile oldMessageFile;
std::int32_t mergedBlocks = 0;
std::int32_t packetBlocks = 0;
std::uint16_t messageCount = 0;
bool copyFailed = false;

// copyBlocks takes a 16-bit count; a larger packet goes through in several calls.
constexpr std::int32_t maxBlocksPerCopy = 65535;

text::ScratchText messageFileName(const text::PathText& dir)
{
    return text::ScratchText(dir) + "\\" + "messages.dat";
}

void mergeFirstPacket()
{
    if (settings::runDecompressor(text::ScratchText("messages.dat ") + workNewDir + "\\"))
        fatalError(3);
    platform::openMode = platform::openReadWrite;
    platform::openRecordFile(newMessageFile, messageFileName(workNewDir), messages::blockSize);
    // A decompressor that reports success without leaving the file would otherwise only show at
    // the next packet, under that packet's name, or not at all when there is none.
    if (platform::takeIoStatus() != 0)
        fatalError(3);
    messages::countMessageBlocks(newMessageFile, mergedBlocks, messageCount);
}

void mergeLaterPacket()
{
    if (settings::runDecompressor(text::ScratchText("CONTROL.DAT ") + workNewDir + "\\"))
        fatalError(4);
    if (settings::runDecompressor(text::ScratchText("messages.dat ") + workOldDir + "\\"))
        fatalError(5);
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(oldMessageFile, messageFileName(workOldDir), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    messages::countMessageBlocks(oldMessageFile, packetBlocks, messageCount);
    platform::seekRecord(newMessageFile, mergedBlocks + 1);

    // At least one call even for an empty packet: its first test is what catches a source file
    // that never opened. mergedBlocks grows by the whole count, so every block must get there.
    std::int32_t start = 1;
    std::int32_t remaining = packetBlocks;
    do {
        const std::int32_t count = remaining < maxBlocksPerCopy ? remaining : maxBlocksPerCopy;
        messages::copyBlocks(oldMessageFile, newMessageFile, start, static_cast<std::uint16_t>(count),
                             copyFailed);
        start += count;
        remaining -= count;
    } while (!copyFailed && remaining > 0);

    platform::closeRecordFile(oldMessageFile);
    platform::deleteFile(messageFileName(workOldDir));
    // Left pending, a failed close or delete would make the next packet count 0 blocks and
    // vanish from the new packet without a word.
    platform::takeIoStatus();
    if (copyFailed)
        fatalError(6);
    mergedBlocks += packetBlocks;
}

} // namespace

void makeWorkDir(const text::PathText& dir)
{
    platform::makeDirectory(dir);
    if (platform::takeIoStatus() != 0)
        fatalError(1);
}

void makeWorkDirectories()
{
    const text::ScratchText newDir = text::ScratchText(settings::programSettings.workPath) + "!!!work.new";
    const text::ScratchText oldDir = text::ScratchText(settings::programSettings.workPath) + "!!!work.old";
    // Cut, the work path would put the work directories somewhere else.
    settings::stopWhenCut(settings::givenWorkPath);
    if (newDir.length > workNewDir.capacity || oldDir.length > workOldDir.capacity)
        fatalNameTooLong(settings::givenWorkPath.text);
    workNewDir = newDir;
    workOldDir = oldDir;
    makeWorkDir(workNewDir);
    makeWorkDir(workOldDir);
}

void removeWorkDirectories()
{
    platform::removeDirectory(workNewDir);
    platform::removeDirectory(workOldDir);
}

void testSourceNamed()
{
    if (firstSourceIndex > platform::parameterCount()) {
        removeWorkDirectories();
        fatalError(2);
    }
}

void mergePackets()
{
    currentPacket = firstPacket;
    while (currentPacket != nullptr) {
        if (currentPacket == firstPacket)
            mergeFirstPacket();
        else
            mergeLaterPacket();
        PacketNode* next = currentPacket->next;
        platform::poolRelease(currentPacket, sizeof(PacketNode));
        currentPacket = next;
    }

    // Behind the counted blocks lie only what no walk took: the first packet's blocks behind the
    // header its walk stopped at (old messages the index scan would take up again, where the
    // later packets did not cover them) or a zip bomb's zeros. Neither is part of the merge.
    platform::truncateRecordFile(newMessageFile, mergedBlocks + 1);
    platform::checkIoStatus(platform::site::mergedFileCut);

    platform::removeDirectory(workOldDir);
    // Left pending, a failed removal would surface in the index writer as a run-time error that
    // has nothing to do with the indexes.
    platform::takeIoStatus();
    ndx::buildIndexes(newMessageFile);
    platform::closeRecordFile(newMessageFile);

    const text::ScratchText arguments = text::ScratchText(" ") + settings::programSettings.compress.arguments
                                        + " " + newPacketName + " " + workNewDir + "\\*.*";
    if (platform::runChild(settings::programSettings.compress.program, arguments) != 0)
        fatalError(7);
    platform::removeDirectory(workNewDir);
    platform::exitProgram(0);
}

} // namespace driver
