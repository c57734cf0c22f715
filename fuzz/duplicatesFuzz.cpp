// fuzz/duplicatesFuzz.cpp
// Fuzz target: packets with planted duplicates merged by the walk for duplicates.
//
// The input describes two to five packets: each a board (one of three, or none) and messages that
// are new (random bytes, one to three blocks) or copies of an earlier message of any packet, with
// the status byte and the logical number changed and at times one byte more. They are merged as
// the merge run merges them (the first packet's file as it is, each later one by appendPacket,
// which leaves out duplicates when an earlier packet of its board was noted), and the
// merged file, the runs left out and the count are compared with a slow model that compares every
// message with every message of the earlier packets of its board.
#include "fuzz/fuzzSupport.h"
#include "messages/duplicates.h"
#include "messages/messageFile.h"
#include "messages/packetAppend.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzz::require;
namespace fs = fuzz::fs;

fs::path mergedPath;
fs::path laterPath;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Packet {
    std::string board;                  // "" for none
    std::vector<std::string> messages;  // each its blocks
};

const char* const boardNames[] = {"ALPHA", "alpha", "BETA", ""};

std::string newMessage(Input& in)
{
    // Now and then one that passes the ends of the append's pieces, or does not fit one.
    const std::uint8_t shape = in.next();
    const std::size_t blocks = shape % 8 == 7 ? 1 + (std::size_t{in.next()} * 9 + shape) % 2300 : 1 + shape % 3;
    std::string message(blocks * 128, ' ');
    // A few bytes set from the input, the rest blank: equal messages come about by chance too.
    const std::size_t changes = in.next() % 6;
    for (std::size_t i = 0; i < changes; ++i)
        message[in.next() % message.size()] = static_cast<char>(in.next());
    char count[8];
    std::snprintf(count, sizeof count, "%-6zu", blocks);
    message.replace(116, 6, count, 6);
    return message;
}

std::vector<Packet> packetsOf(Input& in)
{
    std::vector<Packet> packets(2 + in.next() % 4);
    std::vector<std::string> all;
    for (Packet& packet : packets) {
        packet.board = boardNames[in.next() % 4];
        const std::size_t count = in.next() % 9;
        for (std::size_t m = 0; m < count; ++m) {
            const std::uint8_t kind = in.next();
            std::string message;
            if (kind % 2 == 0 || all.empty()) {
                message = newMessage(in);
            } else {
                message = all[in.next() % all.size()];
                message[0] = static_cast<char>(in.next());
                message[125] = static_cast<char>(in.next());
                message[126] = static_cast<char>(in.next());
                if (kind % 4 == 3) {
                    // One byte more, never the block count: the walk would read another message.
                    std::size_t at = in.next() % message.size();
                    if (at >= 116 && at < 122)
                        at = 1;
                    message[at] = static_cast<char>(message[at] ^ (1 + in.next() % 255));
                }
            }
            packet.messages.push_back(message);
            all.push_back(message);
        }
    }
    return packets;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string masked(std::string message)
{
    message[0] = message[125] = message[126] = 0;
    return message;
}

struct Outcome {
    std::string merged;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> dropped;
    std::uint32_t duplicates = 0;
};

Outcome model(const std::vector<Packet>& packets, const std::string& header)
{
    Outcome outcome;
    outcome.merged = header;
    std::set<std::pair<std::string, std::string>> earlier;
    for (const Packet& packet : packets) {
        const std::string board = upper(packet.board);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;
        std::uint32_t block = 1;
        for (const std::string& message : packet.messages) {
            const std::uint32_t blocks = static_cast<std::uint32_t>(message.size() / 128);
            const bool duplicate = &packet != &packets.front() && !board.empty()
                                   && earlier.count({board, masked(message)}) == 1;
            if (duplicate) {
                if (!dropped.empty() && dropped.back().second == block)
                    dropped.back().second = block + blocks;
                else
                    dropped.push_back({block, block + blocks});
                ++outcome.duplicates;
            } else {
                outcome.merged += message;
            }
            block += blocks;
        }
        if (!board.empty())
            for (const std::string& message : packet.messages)
                earlier.insert({board, masked(message)});
        outcome.dropped.push_back(dropped);
    }
    return outcome;
}

void openFile(messages::MessageFile& file, const fs::path& path)
{
    platform::openMode = platform::openReadWrite;
    platform::openRecordFile(file, text::ScratchText(path.string()), messages::blockSize);
    require(platform::takeIoStatus() == 0, "a message file does not open");
}

std::string fileOf(const std::string& header, const Packet& packet)
{
    std::string file = header;
    for (const std::string& message : packet.messages)
        file += message;
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path& root = fuzz::makeScratch();
    mergedPath = root / "MERGED.DAT";
    laterPath = root / "LATER.DAT";
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    const std::vector<Packet> packets = packetsOf(in);
    const std::string header(128, 'H');
    const Outcome expected = model(packets, header);

    messages::forgetPackets();
    platform::ioStatus = 0;
    const std::string first = fileOf(header, packets.front());
    fuzz::writeFile(mergedPath, first.data(), first.size());
    messages::MessageFile merged;
    openFile(merged, mergedPath);
    std::int32_t mergedBlocks = 0;
    std::uint16_t messageCount = 0;
    messages::countMessageBlocks(merged, mergedBlocks, messageCount);
    messages::notePacket(packets.front().board, 1, mergedBlocks);

    Outcome made;
    made.dropped.emplace_back();
    for (std::size_t p = 1; p < packets.size(); ++p) {
        const std::string file = fileOf(header, packets[p]);
        fuzz::writeFile(laterPath, file.data(), file.size());
        messages::MessageFile later;
        openFile(later, laterPath);
        std::int32_t packetBlocks = 0;
        messages::countMessageBlocks(later, packetBlocks, messageCount);
        const messages::AppendedPacket appended = messages::appendPacket(
            later, merged, mergedBlocks,
            messages::mayHoldDuplicates(packets[p].board) ? packets[p].board : std::string_view());
        require(!appended.failed, "a whole packet's messages could not be appended");
        require(appended.blocks == packetBlocks, "the append walked other blocks than countMessageBlocks");
        const std::int32_t kept = appended.keptBlocks;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;
        for (const messages::DroppedBlocks& run : messages::droppedBlocks())
            dropped.push_back({run.first, run.end});
        made.dropped.push_back(dropped);
        platform::closeRecordFile(later);
        messages::notePacket(packets[p].board, mergedBlocks + 1, kept);
        require(messages::droppedBlocks().empty(), "the runs left out outlive their packet");
        mergedBlocks += kept;
    }
    platform::truncateRecordFile(merged, mergedBlocks + 1);
    platform::closeRecordFile(merged);
    platform::settleRecordFiles();
    require(platform::takeIoStatus() == 0, "the merge left a failure in ioStatus");
    made.merged = fuzz::readFile(mergedPath);
    made.duplicates = messages::duplicatesLeftOut();

    require(made.duplicates == expected.duplicates, "another number of duplicates than the model's");
    require(made.dropped == expected.dropped, "other runs left out than the model's");
    require(made.merged == expected.merged, "the merged file differs from the model's");
    return 0;
}
