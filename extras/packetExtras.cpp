// extras/packetExtras.cpp
// The files of today's packets beside MESSAGES.DAT, taken after each packet's own steps and merged
// or carried into workNewDir.
#include "extras/packetExtras.h"

#include "extras/boardMerge.h"
#include "extras/controlFile.h"
#include "extras/errorSites.h"
#include "extras/keyedSections.h"
#include "messages/duplicates.h"
#include "messages/messageFile.h"
#include "platform/console.h"
#include "platform/dirSearch.h"
#include "platform/directories.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "run/console.h"
#include "run/runState.h"
#include "settings/archiverCommand.h"
#include "text/textUtilities.h"

#include <functional>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

namespace {

constexpr platform::ErrorSite readSite = site::extrasRead;
constexpr platform::ErrorSite writeSite = site::extrasWrite;
constexpr platform::ErrorSite deleteSite = site::extrasDelete;
constexpr platform::ErrorSite renameSite = site::extrasRename;

constexpr std::uint16_t chunkBytes = 32768;

const char* const selectionNames = "CONTROL.DAT DOOR.ID TOREADER.EXT HEADERS.DAT VOTING.DAT NEWFILES.DAT BLT-*.*";
const char* const carriedNames[] = {"DOOR.ID", "TOREADER.EXT", "NEWFILES.DAT"};

// What the packets so far have given; plain members, so nothing runs before main.
ConferenceNames earlierNames;
std::vector<std::uint64_t> votingKeys;
bool headersKept = true;   // every packet so far had a sound HEADERS.DAT
bool headersStarted = false;
bool votingStarted = false;
PacketIdentity taken;

text::ScratchText inDirectory(const text::PathText& directory, std::string_view name)
{
    return text::ScratchText(directory) + "\\" + text::ScratchText(name);
}

// A regular file; a folder of that name (an archive may hold one) is removed and counts as absent.
bool isFile(const text::ScratchText& path)
{
    std::uint8_t attributes = 0;
    if (!platform::queryAttributes(path, attributes))
        return false;
    if ((attributes & platform::attributeDirectory) == 0)
        return true;
    // Not tested: a folder that holds something stays, and workOldDir with it, as a failed removal
    // of workOldDir leaves it.
    platform::removeDirectory(path);
    platform::takeIoStatus();
    return false;
}

void deleteChecked(const text::ScratchText& path)
{
    platform::deleteFile(path);
    platform::checkIoStatus(deleteSite);
}

// Left behind, a file of an earlier packet would be taken for the next packet's own.
void deleteIfFile(const text::ScratchText& path)
{
    if (isFile(path))
        deleteChecked(path);
}

// Hands the bytes of a file that is there (isFile) to `take` in chunks. Its open is checked: a
// file passed over as absent would drop its part of the new packet, or its names, unseen.
void readChunks(const text::ScratchText& path, const std::function<bool(std::string_view)>& take)
{
    platform::RecordFile file;
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(file, path, 1);
    platform::openMode = platform::openReadWrite;
    platform::checkIoStatus(readSite);
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        std::uint16_t moved = 0;
        platform::readRecords(file, buffer.data(), chunkBytes, moved);
        platform::checkIoStatus(readSite);
        if (moved == 0 || !take(std::string_view(buffer.data(), moved)))
            break;
    }
    platform::closeRecordFile(file);
    platform::checkIoStatus(readSite);
}

// At most `limit` + 1 bytes of the file, so that a longer one shows as longer.
std::string readSmallFile(const text::ScratchText& path, std::size_t limit)
{
    std::string bytes;
    readChunks(path, [&](std::string_view chunk) {
        bytes.append(chunk.substr(0, limit + 1 - bytes.size()));
        return bytes.size() <= limit;
    });
    return bytes;
}

struct Output {
    platform::RecordFile file;
};

void openOutput(Output& output, const text::ScratchText& path, bool create)
{
    if (create) {
        platform::createRecordFile(output.file, path, 1);
    } else {
        platform::openRecordFile(output.file, path, 1);
        platform::seekRecord(output.file, platform::recordFileSize(output.file));
    }
    platform::checkIoStatus(writeSite);
}

void writeOutput(Output& output, std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t count = bytes.size() < 65535 ? bytes.size() : 65535;
        platform::writeRecords(output.file, bytes.data(), static_cast<std::uint16_t>(count));
        platform::checkIoStatus(writeSite);
        bytes.remove_prefix(count);
    }
}

void closeOutput(Output& output)
{
    platform::closeRecordFile(output.file);
    platform::checkIoStatus(writeSite);
}

void writeWholeFile(const text::ScratchText& path, std::string_view bytes)
{
    Output output;
    openOutput(output, path, true);
    writeOutput(output, bytes);
    closeOutput(output);
}

// Over the file of that name workNewDir may hold already (a later packet's CONTROL.DAT).
void moveChecked(const text::ScratchText& from, const text::ScratchText& to)
{
    deleteIfFile(to);
    platform::renameFile(from, to);
    platform::checkIoStatus(renameSite);
}

std::string packetShown()
{
    return std::string(run::shownName(run::currentPacket->name).view());
}

// A carried file the decompressor wrote past this size (a bomb's bulletins, say) would make the
// new packet that much larger for nothing any reader shows.
constexpr std::int32_t carriedLimit = 64 << 20;

// True when the file (one that is there) holds a byte past `limit`.
bool largerThan(const text::ScratchText& path, std::int32_t limit)
{
    platform::RecordFile file;
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(file, path, 1);
    platform::openMode = platform::openReadWrite;
    platform::checkIoStatus(readSite);
    platform::seekRecord(file, limit);
    platform::checkIoStatus(readSite);
    char byte = 0;
    std::uint16_t moved = 0;
    platform::readRecords(file, &byte, 1, moved);
    platform::checkIoStatus(readSite);
    platform::closeRecordFile(file);
    platform::checkIoStatus(readSite);
    return moved != 0;
}

// The last packet's file moved into workNewDir, unless it is too large to carry.
bool carry(const text::ScratchText& path, std::string_view name)
{
    if (largerThan(path, carriedLimit)) {
        run::warn("Warning: " + std::string(name) + " of " + packetShown() + " is larger than 64 MiB and is left out.");
        deleteChecked(path);
        return false;
    }
    moveChecked(path, inDirectory(run::workNewDir, name));
    return true;
}

void takeControl(bool last)
{
    taken = PacketIdentity();
    const text::ScratchText path = inDirectory(run::workOldDir, "CONTROL.DAT");
    if (!isFile(path))
        return;
    const ControlList list = readControl(readSmallFile(path, controlReadLimit));
    taken = PacketIdentity{list.boardId, list.userName};
    if (last) {
        moveChecked(path, inDirectory(run::workNewDir, "CONTROL.DAT"));
    } else {
        takeNames(earlierNames, list);
        deleteChecked(path);
    }
}

// Both passes read the file through the same scan, so the one that writes meets exactly what the
// first one found sound.
bool scanKeyed(const text::ScratchText& path, KeyedFile file, Output* output)
{
    std::string out;
    readChunks(path, [&](std::string_view chunk) {
        out.clear();
        feedKeyedFile(file, chunk, out);
        if (output != nullptr)
            writeOutput(*output, out);
        return file.phase != KeyedFile::Phase::failed;
    });
    return endKeyedFile(file);
}

// Appends the packet's file, keys raised, to workNewDir's; false (nothing written) when it is not sound.
bool appendKeyed(const text::ScratchText& path, std::string_view name, std::int32_t blocksBefore,
                 std::int32_t packetBlocks, bool create, std::vector<std::uint64_t>* keys)
{
    KeyedFile file = startKeyedFile(static_cast<std::uint64_t>(blocksBefore) * messages::blockSize,
                                    (static_cast<std::uint64_t>(packetBlocks) + 1) * messages::blockSize);
    std::vector<BlockRun> dropped;
    for (const messages::DroppedBlocks& run : messages::droppedBlocks())
        dropped.push_back(BlockRun{run.first, run.end});
    file.dropped = dropped;
    if (!scanKeyed(path, file, nullptr)) {
        run::warn("Warning: " + std::string(name) + " of " + packetShown() + " does not fit its messages and is left out.");
        return false;
    }
    file.keys = keys;
    Output output;
    openOutput(output, inDirectory(run::workNewDir, name), create);
    scanKeyed(path, file, &output);
    closeOutput(output);
    return true;
}

void takeHeaders(std::int32_t blocksBefore, std::int32_t packetBlocks)
{
    const text::ScratchText path = inDirectory(run::workOldDir, "HEADERS.DAT");
    const bool present = isFile(path);
    if (headersKept) {
        // A HEADERS.DAT without the sections of some messages makes strict importers refuse them.
        headersKept = present && appendKeyed(path, "HEADERS.DAT", blocksBefore, packetBlocks, !headersStarted, nullptr);
        headersStarted = true;
        if (!headersKept)
            deleteIfFile(inDirectory(run::workNewDir, "HEADERS.DAT"));
    }
    if (present)
        deleteChecked(path);
}

void takeVoting(std::int32_t blocksBefore, std::int32_t packetBlocks)
{
    const text::ScratchText path = inDirectory(run::workOldDir, "VOTING.DAT");
    if (!isFile(path))
        return;
    if (appendKeyed(path, "VOTING.DAT", blocksBefore, packetBlocks, !votingStarted, &votingKeys))
        votingStarted = true;
    deleteChecked(path);
}

void carryFiles(bool last)
{
    for (const char* name : carriedNames) {
        const text::ScratchText path = inDirectory(run::workOldDir, name);
        if (!isFile(path))
            continue;
        if (last)
            carry(path, name);
        else
            deleteChecked(path);
    }
    // A name twice in different cases: the first (in the search's order) is carried. The search
    // reads the folder once; each move after it costs no read of either folder.
    std::vector<std::string> found;
    platform::SearchRecord search;
    std::uint16_t status = platform::findFirst(inDirectory(run::workOldDir, "BLT-*.*"), 0, search);
    while (status == 0) {
        found.emplace_back(search.name.view());
        status = platform::findNext(search);
    }
    std::unordered_set<std::string> carried;
    for (const std::string& name : found) {
        const text::ScratchText path = inDirectory(run::workOldDir, name);
        const std::string key(text::upperCase(text::ScratchText(name)).view());
        if (last && carried.count(key) == 0 && carry(path, name))
            carried.insert(key);
        else if (isFile(path))
            deleteChecked(path);
    }
}

void completeControlAt(const text::ScratchText& path, const ndx::ConferenceSet& indexed)
{
    const std::string last = readSmallFile(path, controlReadLimit);
    std::vector<std::uint16_t> numbers;
    for (std::size_t number = 0; number < indexed.size(); ++number) {
        if (indexed.test(number))
            numbers.push_back(static_cast<std::uint16_t>(number));
    }
    const std::string complete = completeControl(last, earlierNames, numbers);
    if (complete != last)
        writeWholeFile(path, complete);
}

} // namespace

void takePacketFiles(std::int32_t blocksBefore, std::int32_t packetBlocks)
{
    const std::uint16_t status =
        settings::decompressorStatus(settings::selection(selectionNames, run::workOldDir));
    if ((status >> 8) != 0)
        run::fatalError(4);
    // 11: the packet lacks some of these files, as most do. Anything else: some it has could not
    // be extracted; the others still count.
    if (status != 0 && status != 11)
        run::warn("Warning: some of the other files of " + packetShown() + " could not be extracted and are left out.");
    // Where its blocks lie: those of the duplicates left out are not there.
    std::int32_t keptBlocks = packetBlocks;
    for (const messages::DroppedBlocks& run : messages::droppedBlocks())
        keptBlocks -= static_cast<std::int32_t>(run.end - run.first);
    noteBoardPacket(blocksBefore, keptBlocks);
    const bool last = run::currentPacket->next == nullptr;
    takeControl(last);
    takeHeaders(blocksBefore, packetBlocks);
    takeVoting(blocksBefore, packetBlocks);
    carryFiles(last);
}

PacketIdentity controlIdentity(const text::PathText& directory)
{
    const text::ScratchText path = inDirectory(directory, "CONTROL.DAT");
    if (!isFile(path))
        return {};
    const ControlList list = readControl(readSmallFile(path, controlReadLimit));
    return PacketIdentity{list.boardId, list.userName};
}

const PacketIdentity& takenIdentity()
{
    return taken;
}

std::span<const std::uint64_t> unindexedOffsets()
{
    return votingKeys;
}

void completeControlFile(const ndx::ConferenceSet& indexed)
{
    // The merged file's close is not tested; its failure stays pending as it did before.
    const std::uint16_t pending = platform::takeIoStatus();
    const text::ScratchText path = inDirectory(run::workNewDir, "CONTROL.DAT");
    if (isFile(path))
        completeControlAt(path, indexed);
    platform::ioStatus = pending;
}

} // namespace extras
