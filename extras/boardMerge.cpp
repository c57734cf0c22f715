// extras/boardMerge.cpp
// A merge of packets from several boards: their conferences kept apart, and ZORVAK.MAP.
#include "extras/boardMerge.h"

#include "extras/boardMap.h"
#include "extras/boardNumbers.h"
#include "extras/controlFile.h"
#include "extras/errorSites.h"
#include "platform/dirSearch.h"
#include "platform/directories.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "run/console.h"
#include "run/runState.h"
#include "text/boundedText.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

namespace {

constexpr platform::ErrorSite readSite = site::extrasRead;
constexpr platform::ErrorSite writeSite = site::extrasWrite;
// Has to fit the 16-bit count that readRecords takes and hands back.
constexpr std::uint16_t chunkBytes = 32768;
constexpr std::string_view mergedId = "ZORVAK";

// What the packets of one BBS ID have given so far, each item with the packet that gave it, so
// that the packets without an ID can join the first board's later on. Gathered per ID, not per
// packet: a thousand packets each listing every conference would not fit.
struct Bucket {
    std::string id;   // empty for the packets without one
    // Empty until a readable CONTROL.DAT arrives, then one flag for each of the 65536 possible
    // numbers.
    std::vector<bool> listed;
    std::map<std::uint16_t, std::pair<std::size_t, std::string>> names;   // own number: packet, name line
    // The index in `packets` of the packet that gave controlName; without meaning while that name
    // is empty.
    std::size_t controlPacket = 0;
    std::string controlName;   // empty while no packet's DOOR.ID gave one
};

struct NotedPacket {
    std::size_t bucket;
    std::int32_t firstBlock;
    std::int32_t blocks;
};

// Plain members, so nothing runs before main.
std::vector<Bucket> buckets;   // the first for the packets without an ID
// In merge order. packetOfBlock searches it by halving, so firstBlock must never go down from one
// entry to the next.
std::vector<NotedPacket> packets;
// The board of each entry of `packets`, at the same index. keepBoardsApart fills it, and
// walkHeaders, boardOfKey and renumberAreas need it filled.
std::vector<std::size_t> packetBoards;
BoardMap boardMap;
// Runs parallel to boardMap.boards.
std::vector<ConferenceNames> boardNames;
bool apart = false;

text::ScratchText inDirectory(const text::PathText& directory, std::string_view name)
{
    return text::ScratchText(directory) + "\\" + text::ScratchText(name);
}

bool isFile(const text::ScratchText& path)
{
    std::uint8_t attributes = 0;
    return platform::queryAttributes(path, attributes) && (attributes & platform::attributeDirectory) == 0;
}

// At most `limit` + 1 bytes of a file that is there; nothing when there is none.
std::optional<std::string> readFile(const text::ScratchText& path, std::size_t limit)
{
    if (!isFile(path))
        return std::nullopt;
    platform::RecordFile file;
    // openMode is shared by the whole program, so it is set for this one open and put back at
    // once; later opens count on read-write.
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(file, path, 1);
    platform::openMode = platform::openReadWrite;
    platform::checkIoStatus(readSite);
    std::string bytes;
    std::vector<char> buffer(chunkBytes);
    // The limit is tested between chunks, so the text can run past it by up to one chunk. A caller
    // can tell a file that is too long by its size.
    while (bytes.size() <= limit) {
        std::uint16_t moved = 0;
        platform::readRecords(file, buffer.data(), chunkBytes, moved);
        platform::checkIoStatus(readSite);
        if (moved == 0)
            break;
        bytes.append(buffer.data(), moved);
    }
    platform::closeRecordFile(file);
    platform::checkIoStatus(readSite);
    return bytes;
}

void writeFile(const text::ScratchText& path, std::string_view bytes)
{
    platform::RecordFile file;
    platform::createRecordFile(file, path, 1);
    platform::checkIoStatus(writeSite);
    while (!bytes.empty()) {
        // 65535 is the most a 16-bit count can hold; longer texts go out in several writes. An
        // empty text skips the loop and still creates the file.
        const std::size_t count = bytes.size() < 65535 ? bytes.size() : 65535;
        platform::writeRecords(file, bytes.data(), static_cast<std::uint16_t>(count));
        platform::checkIoStatus(writeSite);
        bytes.remove_prefix(count);
    }
    platform::closeRecordFile(file);
    platform::checkIoStatus(writeSite);
}

// The packet whose blocks hold the block.
std::size_t packetOfBlock(std::int64_t block)
{
    // Finds the first packet that starts behind the block and steps back one. With packets
    // starting at 1, 101 and 251, block 180 stops at index 2 and gives 1. A packet without blocks
    // shares its start with the next one, and the step back then lands on the later of the two. A
    // block before the first packet gives 0.
    const auto after = std::upper_bound(packets.begin(), packets.end(), block,
                                        [](std::int64_t b, const NotedPacket& p) { return b < p.firstBlock; });
    return after == packets.begin() ? 0 : static_cast<std::size_t>(after - packets.begin() - 1);
}

// Walks every packet's messages, header to header within its blocks, handing each header and
// its block to `take`; a header `take` changes is written back. Twice over the file rather than
// a list of every message: a merge near the index files' limit holds millions.
void walkHeaders(messages::MessageFile& merged,
                 const std::function<bool(std::size_t board, messages::MessageHeader& header)>& take)
{
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::int32_t end = packets[i].firstBlock + packets[i].blocks;
        for (std::int32_t block = packets[i].firstBlock; block < end;) {
            messages::MessageHeader header;
            platform::seekRecord(merged, block);
            platform::readRecords(merged, header.bytes, 1);
            platform::checkIoStatus(readSite);
            // The count includes the header's own block: a header at block 1 that counts 5 puts
            // the next one at block 6. A count of 0 or less would keep the walk in place or turn
            // it back, so it ends this packet's walk, and the next packet starts afresh from its
            // own first block.
            const std::int16_t count = messages::blockCount(header);
            if (count <= 0)
                break;
            if (take(packetBoards[i], header)) {
                // The read has moved the file on by one record, so the header's block is sought
                // again before it is written.
                platform::seekRecord(merged, block);
                platform::writeRecords(merged, header.bytes, 1);
                platform::checkIoStatus(writeSite);
            }
            block += count;
        }
    }
}

bool renumberHeader(std::size_t board, messages::MessageHeader& header)
{
    const std::uint16_t own = messages::conference(header);
    // A number the map does not know stays as it is.
    const std::uint16_t number = mergedNumber(boardMap, board, own).value_or(own);
    if (number == own)
        return false;
    // Low byte first: 1007 is 3 * 256 + 239, so 239 goes into byte 123 and 3 into byte 124. The
    // true that follows makes walkHeaders write the header back.
    header.bytes[123] = static_cast<unsigned char>(number & 0xFF);
    header.bytes[124] = static_cast<unsigned char>(number >> 8);
    return true;
}

void renumberFile(std::string_view name, std::string (*renumber)(std::string_view))
{
    const text::ScratchText path = inDirectory(run::workNewDir, name);
    // With this limit the size test never stops the reading, so the file is read whole. A missing
    // file is no error; there is nothing to renumber then.
    const std::optional<std::string> bytes = readFile(path, std::string::npos - 1);
    if (!bytes)
        return;
    const std::string renumbered = renumber(*bytes);
    if (renumbered != *bytes)
        writeFile(path, renumbered);
}

std::size_t boardOfKey(std::uint64_t key)
{
    // The key is a byte offset into the merged message file. Divided by the block size it gives
    // the block, then the packet and that packet's board.
    return packetBoards[packetOfBlock(static_cast<std::int64_t>(key / messages::blockSize))];
}

// A merged HEADERS.DAT or VOTING.DAT renumbered line by line into a file beside it, which then
// takes its name: either may be as large as the messages, so neither is held whole.
void renumberKeyedFile(std::string_view name)
{
    const text::ScratchText path = inDirectory(run::workNewDir, name);
    if (!isFile(path))
        return;
    // Lies in the same directory as the original, and has to be gone under this name before the
    // compressor takes up everything there; the rename at the end sees to that.
    const text::ScratchText renumbered = inDirectory(run::workNewDir, "KEYED.!!!");
    platform::RecordFile in;
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(in, path, 1);
    platform::openMode = platform::openReadWrite;
    platform::checkIoStatus(readSite);
    platform::RecordFile out;
    platform::createRecordFile(out, renumbered, 1);
    platform::checkIoStatus(writeSite);

    // Lives outside the loop, so it lasts from one line to the next over the whole file.
    std::optional<std::size_t> board;
    std::string line;
    std::string written;
    const auto flush = [&] {
        // Sent in pieces that fit the 16-bit count, then emptied so that the next round starts
        // anew.
        for (std::string_view rest = written; !rest.empty();) {
            const std::size_t count = rest.size() < 65535 ? rest.size() : 65535;
            platform::writeRecords(out, rest.data(), static_cast<std::uint16_t>(count));
            platform::checkIoStatus(writeSite);
            rest.remove_prefix(count);
        }
        written.clear();
    };
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        std::uint16_t moved = 0;
        platform::readRecords(in, buffer.data(), chunkBytes, moved);
        platform::checkIoStatus(readSite);
        // A line may be split between two chunks, so `line` is kept until its LF arrives and is
        // only then renumbered.
        for (std::uint16_t i = 0; i < moved; ++i) {
            line += buffer[i];
            if (buffer[i] == '\n') {
                written += renumberKeyedLine(line, board, boardOfKey, boardMap);
                line.clear();
            }
        }
        if (written.size() >= chunkBytes)
            flush();
        if (moved == 0)
            break;
    }
    // What remains is a last line without LF; it is empty when the file ended in one.
    written += renumberKeyedLine(line, board, boardOfKey, boardMap);
    flush();
    // Both files are closed and the closes tested before the original is deleted, so a failed
    // write is met while the original still exists. The delete comes before the rename because the
    // name has to be free.
    platform::closeRecordFile(in);
    platform::checkIoStatus(readSite);
    platform::closeRecordFile(out);
    platform::checkIoStatus(writeSite);
    platform::deleteFile(path);
    platform::checkIoStatus(site::extrasDelete);
    platform::renameFile(renumbered, path);
    platform::checkIoStatus(site::extrasRename);
}

std::string renumberAreas(std::string_view file)
{
    // Every number in the file is taken as one of the last packet's board. As a plain function
    // without captures it fits the pointer renumberFile takes.
    return renumberAreaLines(file, packetBoards.back(), boardMap);
}

} // namespace

void noteBoardPacket(std::int32_t blocksBefore, std::int32_t packetBlocks)
{
    // Bucket 0 has an empty ID, so the search below stops there for packets without one. It exists
    // even when every packet has an ID, and keepBoardsApart counts on that.
    if (buckets.empty())
        buckets.emplace_back();
    ControlList list;
    // Reads from workOldDir, so the packet's own CONTROL.DAT and DOOR.ID must still lie there when
    // this is called.
    if (const std::optional<std::string> control = readFile(inDirectory(run::workOldDir, "CONTROL.DAT"), controlReadLimit))
        list = readControl(*control);
    std::size_t bucket = 0;
    while (bucket < buckets.size() && buckets[bucket].id != list.boardId)
        ++bucket;
    if (bucket == buckets.size())
        buckets.push_back(Bucket{list.boardId, {}, {}, 0, {}});
    // Taken only after the push above, which may move the buckets and leave an earlier reference
    // dangling.
    Bucket& noted = buckets[bucket];
    // The index this packet gets when it is added at the end.
    const std::size_t packet = packets.size();
    if (list.readable) {
        noted.listed.resize(65536, false);
        for (const ListedConference& conference : list.conferences) {
            noted.listed[conference.number] = true;
            // A later packet with the same ID replaces the name an earlier one gave; the listed
            // flags only add up.
            noted.names[conference.number] = {packet, conference.nameLine};
        }
    }
    if (const std::optional<std::string> doorId = readFile(inDirectory(run::workOldDir, "DOOR.ID"), controlReadLimit)) {
        std::string controlName = controlNameOf(*doorId);
        if (!controlName.empty()) {
            noted.controlPacket = packet;
            noted.controlName = std::move(controlName);
        }
    }
    // The file's first block, number 0, belongs to no packet, so with 0 blocks before it a packet
    // starts at block 1.
    packets.push_back(NotedPacket{bucket, blocksBefore + 1, packetBlocks});
}

bool boardsKeptApart()
{
    return apart;
}

void keepBoardsApart(messages::MessageFile& merged)
{
    // Bucket 0 is always there, so two different IDs make three buckets. With fewer, the numbers
    // stay as they are and boardsKeptApart stays false.
    if (buckets.size() < 3)
        return;
    apart = true;
    // Bucket 0 (no ID) joins the first board, bucket 1.
    const auto boardOf = [](std::size_t bucket) { return bucket == 0 ? 0 : bucket - 1; };
    const std::size_t boardCount = buckets.size() - 1;
    std::vector<std::vector<bool>> uses(boardCount, std::vector<bool>(65536, false));
    std::vector<std::map<std::uint16_t, std::pair<std::size_t, std::string>>> names(boardCount);
    std::vector<std::pair<std::size_t, std::string>> controlNames(boardCount);
    for (std::size_t bucket = 0; bucket < buckets.size(); ++bucket) {
        const Bucket& noted = buckets[bucket];
        const std::size_t board = boardOf(bucket);
        for (std::size_t number = 0; number < noted.listed.size(); ++number)
            if (noted.listed[number])
                uses[board][number] = true;
        for (const auto& [number, name] : noted.names) {
            // Only board 0 is fed by two buckets. There the later packet's name wins: if bucket 0
            // got conference 7 from packet 4, a name from packet 2 in bucket 1 is dropped, while
            // one from packet 6 replaces it.
            const auto [kept, added] = names[board].try_emplace(number, name);
            if (!added && name.first > kept->second.first)
                kept->second = name;
        }
        if (!noted.controlName.empty() && (controlNames[board].second.empty() || noted.controlPacket >= controlNames[board].first))
            controlNames[board] = {noted.controlPacket, noted.controlName};
    }
    for (std::size_t board = 0; board < boardCount; ++board) {
        const std::string& controlName = controlNames[board].second;
        boardMap.boards.push_back(MappedBoard{buckets[board + 1].id, controlName.empty() ? std::string(noControlName) : controlName});
        ConferenceNames listed;
        for (const auto& [number, name] : names[board])
            listed.push_back(ListedConference{number, name.second});
        boardNames.push_back(std::move(listed));
    }
    // Has to come before the first walk, which looks up the board of each packet here.
    for (const NotedPacket& packet : packets)
        packetBoards.push_back(boardOf(packet.bucket));
    // Adds the numbers that messages use but no CONTROL.DAT listed, so that they get a place in
    // the map as well. False leaves the file unchanged.
    walkHeaders(merged, [&](std::size_t board, messages::MessageHeader& header) {
        uses[board][messages::conference(header)] = true;
        return false;
    });
    std::vector<std::vector<std::uint16_t>> used(boardCount);
    // The counter is wider than 16 bits because it must reach 65536 to end the loop. The lists
    // come out in ascending order.
    for (std::size_t board = 0; board < uses.size(); ++board)
        for (std::size_t number = 0; number < uses[board].size(); ++number)
            if (uses[board][number])
                used[board].push_back(static_cast<std::uint16_t>(number));
    boardMap.conferences = numberConferences(used);

    // Must run after the map is numbered, and just once: a second pass would take merged numbers
    // for the boards' own.
    walkHeaders(merged, renumberHeader);
    renumberKeyedFile("HEADERS.DAT");
    renumberKeyedFile("VOTING.DAT");
    renumberFile("TOREADER.EXT", renumberAreas);

    std::string line = "Note: packets from different boards (";
    for (std::size_t i = 0; i < boardMap.boards.size(); ++i)
        line += (i == 0 ? "" : ", ") + boardMap.boards[i].id;
    line += "); their conferences are kept apart.";
    run::note(line);
}

void writeBoardFiles()
{
    // The merged file's close is not tested; its failure stays pending as it did before.
    const std::uint16_t pending = platform::takeIoStatus();
    // The status had to be taken first, or the checks in readFile and writeFile would meet the old
    // failure as their own.
    const text::ScratchText controlPath = inDirectory(run::workNewDir, "CONTROL.DAT");
    if (const std::optional<std::string> control = readFile(controlPath, controlReadLimit)) {
        const std::string written = boardsControl(*control, boardMap, boardNames, mergedId);
        if (written != *control)
            writeFile(controlPath, written);
    }
    // Written whether or not there is a CONTROL.DAT.
    writeFile(inDirectory(run::workNewDir, "ZORVAK.MAP"), writeBoardMap(boardMap));
    platform::ioStatus = pending;
}

} // namespace extras
