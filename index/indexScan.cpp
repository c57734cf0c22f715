// index/indexScan.cpp
// The walk over the merged message file that appends every message's index entries.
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
// operation left is put back, so that it still reaches the first check of appendIndexEntry.
template <typename Step>
bool checkedStep(platform::ErrorSite site, Step step)
{
    const std::uint16_t earlier = platform::takeIoStatus();
    const bool result = step();
    platform::checkIoStatus(site);
    platform::ioStatus = earlier;
    return result;
}

// With the count, a block that cannot be read whole shows in `moved` alone.
bool readHeader(messages::MessageFile& file, std::int32_t blockIndex, messages::MessageHeader& header)
{
    return checkedStep(site::indexScanRead, [&] {
        platform::seekRecord(file, blockIndex);
        std::uint16_t moved = 0;
        platform::readRecords(file, header.bytes, 1, moved);
        return moved == 1;
    });
}

// True when block `blockIndex` begins at or beyond the end of the file. The size comes in whole
// blocks; a header position inside an incomplete last block counts as before the end here, and
// its read fails instead, which ends the scan the same way.
bool pastEnd(messages::MessageFile& file, std::int32_t blockIndex)
{
    return checkedStep(site::indexScanSize,
                       [&] { return blockIndex >= platform::recordFileSize(file); });
}

} // namespace

void notePacketUser(std::int32_t firstBlock, std::string_view userName)
{
    PacketUser user{firstBlock, false, {}};
    const std::size_t taken = std::min<std::size_t>(userName.size(), personalWidth);
    for (std::size_t i = 0; i < personalWidth; ++i) {
        const char c = i < taken ? userName[i] : ' ';
        user.name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

    // Once, not for every record: the conversion to a longer text costs more than the record.
    const text::ScratchText directory = run::workNewDir;
    letters = 0;
    std::int32_t blockIndex = 1;
    std::size_t nextUser = 0;
    messages::MessageHeader header;
    for (;;) {
        if (!readHeader(messages, blockIndex, header))
            return;
        const std::int32_t count = messages::blockCount(header);
        const std::uint16_t conference = messages::conference(header);
        if (count > 0) {
            const std::uint64_t offset = static_cast<std::uint64_t>(blockIndex) * messages::blockSize;
            if (!std::binary_search(unindexedOffsets.begin(), unindexedOffsets.end(), offset)) {
                appendIndexEntry(directory, conference, blockIndex, false);
                ++letters;
                const std::string_view personal = personalNameAt(blockIndex, nextUser);
                if (!personal.empty() && text::equalsUpperCased(messages::recipient(header), personal))
                    appendIndexEntry(directory, conference, blockIndex, true);
                if (indexed != nullptr)
                    indexed->set(conference);
            }
            blockIndex += count;
        }
        if (count <= 0 || pastEnd(messages, blockIndex))
            return;
    }
}

} // namespace ndx
