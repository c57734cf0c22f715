// index/indexScan.cpp
// The walk over the merged message file that appends every message's index entries.
#include "index/indexScan.h"

#include "driver/console.h"
#include "driver/programState.h"
#include "index/indexRecord.h"
#include "platform/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <cstdint>

namespace ndx {

namespace {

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
    return checkedStep(platform::site::indexScanRead, [&] {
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
    return checkedStep(platform::site::indexScanSize,
                       [&] { return blockIndex >= platform::recordFileSize(file); });
}

} // namespace

void buildIndexes(messages::MessageFile& messages, std::span<const std::uint64_t> unindexedOffsets,
                  ConferenceSet* indexed)
{
    driver::printBlankLine();
    driver::printLine("Creating index files ...");

    // Once, not for every record: the conversion to a longer text costs more than the record.
    const text::ScratchText directory = driver::workNewDir;
    std::int32_t blockIndex = 1;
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
                const std::string_view personal = settings::programSettings.personalName.view();
                if (text::equalsUpperCased(messages::recipient(header), personal))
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
