// index/indexScan.cpp
// The walk over the merged message file, read in large pieces, that gathers every message's index records.
#include "index/indexScan.h"

#include "index/errorSites.h"
#include "index/indexRecord.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "run/console.h"
#include "run/runState.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ndx {

namespace {

constexpr std::uint8_t personalWidth = 25;

struct PacketUser {
    std::int32_t firstBlock;
    bool named;
    char name[personalWidth];   // upper case, blank-filled
};

// One entry a packet, a few bytes each; filled before the scan, read by it in block order.
std::vector<PacketUser> packetUsers;
std::uint32_t letters = 0;

// The name a message at `blockIndex` is personal to: the configured one, else its packet's (an
// empty view: nobody). `next` moves on through packetUsers as the scan does.
std::string_view personalNameAt(std::int32_t blockIndex, std::size_t& next)
{
    const std::string_view configured = settings::programSettings.personalName.view();
    if (!configured.empty())
        return configured;
    while (next < packetUsers.size() && packetUsers[next].firstBlock <= blockIndex)
        ++next;
    if (next == 0 || !packetUsers[next - 1].named)
        return {};
    return std::string_view(packetUsers[next - 1].name, personalWidth);
}

// Runs one file step of the scan with its own failure checked at `site`: ending the scan there
// would leave every message behind it out of the indexes without a word. A failure an earlier
// operation left is put back, so that it still reaches the first check of the index writer.
template <typename Step>
auto checkedStep(platform::ErrorSite site, Step step)
{
    const std::uint16_t earlier = platform::takeIoStatus();
    const auto result = step();
    platform::checkIoStatus(site);
    platform::ioStatus = earlier;
    return result;
}

// Blocks read at a time, the headers then looked up among them: a read this large goes straight
// to the file, past the record-file layer's window.
constexpr std::uint16_t pieceBlocksMost = 511;

std::vector<messages::MessageHeader> piece;
IndexRecords gathered;

// Reads up to `wanted` blocks from `blockIndex` into the piece; hands back the whole blocks read.
std::uint16_t readPiece(messages::MessageFile& file, std::int32_t blockIndex, std::uint16_t wanted)
{
    return checkedStep(site::indexScanRead, [&] {
        platform::seekRecord(file, blockIndex);
        std::uint16_t moved = 0;
        platform::readRecords(file, piece.data(), wanted, moved);
        return moved;
    });
}

} // namespace

void notePacketUser(std::int32_t firstBlock, std::string_view userName)
{
    PacketUser user{firstBlock, false, {}};
    const std::size_t taken = std::min<std::size_t>(userName.size(), personalWidth);
    for (std::size_t i = 0; i < personalWidth; ++i) {
        const char c = i < taken ? userName[i] : ' ';
        user.name[i] = text::upperLetter(c);
        user.named = user.named || c != ' ';
    }
    packetUsers.push_back(user);
}

std::uint32_t lettersIndexed()
{
    return letters;
}

void buildIndexes(messages::MessageFile& messages, std::span<const std::uint64_t> unindexedOffsets,
                  ConferenceSet* indexed)
{
    run::printBlankLine();
    run::printLine("Creating index files ...");

    startIndexRecords(gathered, run::workNewDir);
    letters = 0;
    if (piece.empty())
        piece.resize(pieceBlocksMost);
    // In whole blocks: a header inside an incomplete last block lies at the end, and cannot be
    // read whole either.
    const std::int32_t blocks = checkedStep(site::indexScanSize, [&] { return platform::recordFileSize(messages); });
    std::int32_t pieceStart = 0;
    std::int32_t pieceEnd = 0;
    std::size_t nextUser = 0;
    std::size_t nextUnindexed = 0;
    std::int32_t blockIndex = 1;
    while (blockIndex < blocks) {
        // A header behind the piece begins the next one: the text of a long message is not read.
        if (blockIndex >= pieceEnd) {
            const auto wanted = static_cast<std::uint16_t>(std::min<std::int32_t>(pieceBlocksMost, blocks - blockIndex));
            const std::uint16_t got = readPiece(messages, blockIndex, wanted);
            if (got == 0)
                break;
            pieceStart = blockIndex;
            pieceEnd = blockIndex + got;
        }
        const messages::MessageHeader& header = piece[static_cast<std::size_t>(blockIndex - pieceStart)];
        const std::int32_t count = messages::blockCount(header);
        if (count <= 0)
            break;
        const std::uint16_t conference = messages::conference(header);
        // Both ascend: the offsets are passed once, as the scan goes.
        const std::uint64_t offset = static_cast<std::uint64_t>(blockIndex) * messages::blockSize;
        while (nextUnindexed < unindexedOffsets.size() && unindexedOffsets[nextUnindexed] < offset)
            ++nextUnindexed;
        if (nextUnindexed == unindexedOffsets.size() || unindexedOffsets[nextUnindexed] != offset) {
            gatherIndexRecord(gathered, conference, blockIndex, false);
            ++letters;
            const std::string_view personal = personalNameAt(blockIndex, nextUser);
            if (!personal.empty() && text::equalsUpperCased(messages::recipient(header), personal))
                gatherIndexRecord(gathered, conference, blockIndex, true);
            if (indexed != nullptr)
                indexed->set(conference);
        }
        blockIndex += count;
    }
    writeIndexRecords(gathered);
}

} // namespace ndx
