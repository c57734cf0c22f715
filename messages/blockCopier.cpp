// messages/blockCopier.cpp
// Copying a run of blocks through one chunk buffer from the capped pool at a time.
#include "messages/blockCopier.h"

#include "messages/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/memoryPool.h"

namespace messages {

void copyBlocks(MessageFile& source, MessageFile& target, std::int32_t start, std::uint16_t count,
                bool& failed)
{
    failed = true;
    // A count that is a multiple of 511 ends in an empty chunk, which moves nothing.
    const std::uint16_t chunks = count / maxChunkBlocks + 1;
    platform::seekRecord(source, start);
    if (platform::takeIoStatus() != 0)
        return;

    std::uint16_t remaining = count;
    for (std::uint16_t chunk = 0; chunk < chunks; ++chunk) {
        const std::uint16_t blocks = remaining > maxChunkBlocks ? maxChunkBlocks : remaining;
        remaining -= blocks;
        const std::uint32_t size = std::uint32_t{blocks} * blockSize;
        // Asking first turns a shortage into a failed copy instead of run-time error 203.
        if (platform::poolLargestBlock() < size)
            return;
        // The empty last chunk needs no memory: the pool would hand out its smallest block even
        // for 0 bytes, and end the program when even that is not there.
        void* buffer = size == 0 ? nullptr : platform::poolAllocate(size);

        std::uint16_t moved = 0;
        platform::readRecords(source, buffer, blocks, moved);
        platform::checkIoStatus(site::copyRead);
        if (moved < blocks) {
            // The pool is capped: a buffer kept here would be missing for the rest of the run.
            platform::poolRelease(buffer, size);
            return;
        }
        platform::writeRecords(target, buffer, blocks, moved);
        platform::checkIoStatus(site::copyWrite);
        platform::poolRelease(buffer, size);
        if (moved < blocks)
            return;
    }
    failed = false;
}

} // namespace messages
