// messages/packetAppend.cpp
// The walk over a later packet's headers, its check for duplicates and its copy, in one pass.
#include "messages/packetAppend.h"

#include "messages/duplicates.h"
#include "messages/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/memoryPool.h"
#include "platform/recordFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace messages {

namespace {

// The system writes the bytes of a file in large writes of whole pages in about half the time it
// needs for them in writes of 511 blocks, which begin and end inside pages: so the pass reads and
// writes through a buffer of the host of 256 KiB, and the runs it writes end on a page boundary
// of the merged file. (The copy buffer of the capped pool is still taken, so that the packets
// that fit beside it stay as many.)
constexpr std::int32_t pageBlocks = 4096 / blockSize;
constexpr std::int32_t bufferBlocks = 2048;

unsigned char* passBuffer()
{
    static std::vector<unsigned char> buffer;
    if (buffer.empty())
        buffer.resize(std::size_t{bufferBlocks} * blockSize);
    return buffer.data();
}

// The pass reads the file piece by piece into one buffer; a piece is walked, checked and written
// from there, so every block of the packet is read once. Blocks of the current run of kept
// messages wait in the buffer until a left-out message or the end of the walk ends the run, or
// the buffer is needed again: then the run goes out up to a page boundary of the merged file, and
// the blocks behind that move to the front of the buffer, with the next piece read behind them.
struct Pass {
    MessageFile& source;
    MessageFile& merged;
    std::int32_t writeAt;       // the merged block the next write begins at
    std::int32_t capacity = 0;  // blocks the buffer holds
    unsigned char* buffer = nullptr;
    std::int32_t first = 1;     // the source block at buffer[0]
    std::int32_t count = 0;     // whole blocks in the buffer
    bool ended = false;         // the last read came short: the file ends at end()
    std::int32_t runStart = 1;  // the first source block of the kept run not written yet
    std::int32_t kept = 0;

    std::int32_t end() const { return first + count; }
    const unsigned char* at(std::int32_t block) const
    {
        return buffer + static_cast<std::size_t>(block - first) * blockSize;
    }

    // Keeps the buffer's blocks from `keep` on and reads the file behind them; with `keep` at or
    // beyond end(), the buffer starts afresh there. False when the positioning fails.
    bool refill(std::int32_t keep)
    {
        const std::int32_t carried = keep < end() ? end() - keep : 0;
        if (carried > 0 && keep > first)
            std::memmove(buffer, at(keep), static_cast<std::size_t>(carried) * blockSize);
        first = keep;
        count = carried;
        ended = false;
        if (carried == capacity)
            return true;
        platform::seekRecord(source, end());
        if (platform::takeIoStatus() != 0)
            return false;
        const auto wanted = static_cast<std::uint16_t>(capacity - carried);
        std::uint16_t moved = 0;
        platform::readRecords(source, buffer + static_cast<std::size_t>(carried) * blockSize, wanted, moved);
        platform::checkIoStatus(site::copyRead);
        count += moved;
        ended = moved < wanted;
        return true;
    }

    // Writes the run's blocks before `upTo` that the buffer holds.
    bool writeRun(std::int32_t upTo)
    {
        const std::int32_t from = std::max(runStart, first);
        const std::int32_t to = std::min(upTo, end());
        if (to > from) {
            // A comparison reads the merged file back and moves its position.
            platform::seekRecord(merged, writeAt);
            if (platform::takeIoStatus() != 0)
                return false;
            const auto blocks = static_cast<std::uint16_t>(to - from);
            std::uint16_t moved = 0;
            platform::writeRecords(merged, at(from), blocks, moved);
            platform::checkIoStatus(site::copyWrite);
            if (moved < blocks)
                return false;
            writeAt += blocks;
            kept += blocks;
        }
        runStart = std::max(runStart, to);
        return true;
    }

    // Makes room for the blocks up to `wanted`: the run's blocks before `decided` go out up to a
    // page boundary, or all of them where what stays would leave too little room, and the rest
    // of the buffer moves to its front.
    bool turn(std::int32_t decided, std::int32_t wanted)
    {
        std::int32_t keep = runStart;
        if (runStart < decided) {
            const std::int32_t pageEnd = (writeAt + (decided - runStart)) / pageBlocks * pageBlocks;
            keep = runStart + std::max(0, pageEnd - writeAt);
            if (wanted - keep > capacity)
                keep = decided;
        }
        return writeRun(keep) && refill(keep);
    }

    // A kept message longer than the buffer, `blocks` at `block`, copied piece by piece. The
    // buffer is left holding its last piece, which may hold the next headers too.
    bool copyLong(std::int32_t block, std::int32_t blocks)
    {
        const std::int32_t after = block + blocks;
        runStart = block;
        for (std::int32_t at = block; at < after; at = end()) {
            if (!refill(at) || end() < std::min(after, at + capacity) || !writeRun(after))
                return false;
        }
        return true;
    }
};

// The block count of the header at `bytes`.
std::int32_t countAt(const unsigned char* bytes)
{
    MessageHeader header;
    std::copy_n(bytes, blockSize, header.bytes);
    return blockCount(header);
}

// The messages behind the one being decided, as far as they lie whole in the buffer, counted and
// hashed a few ahead with their lookups readied: the table's memory, megabytes that every lookup
// meets at random, is then on its way while the messages before them are decided.
struct Lookahead {
    static constexpr std::size_t depth = 4;
    struct Hashed {
        std::int32_t block;
        std::int32_t count;
        std::uint64_t hash;
    };
    Hashed hashed[depth + 1];
    std::size_t from = 0;       // the ring's oldest; to: behind its newest
    std::size_t to = 0;
    std::int32_t behind = 0;    // the block behind the newest

    std::size_t size() const { return (to + depth + 1 - from) % (depth + 1); }

    // The block count of the header at `block`: found ahead already, or read there.
    std::int32_t countOf(const Pass& pass, std::int32_t block) const
    {
        return size() > 0 && hashed[from].block == block ? hashed[from].count : countAt(pass.at(block));
    }

    // The hash of the message of `blocks` at `block`, whole in the buffer.
    std::uint64_t hashOf(const Pass& pass, std::int32_t block, std::int32_t blocks)
    {
        std::uint64_t hash = 0;
        if (size() > 0 && hashed[from].block == block) {
            hash = hashed[from].hash;
            from = (from + 1) % (depth + 1);
        } else {
            hash = messageHash(pass.at(block), blocks);
            from = to = 0;
            behind = block + blocks;
        }
        while (size() < depth && behind < pass.end()) {
            const std::int32_t count = countAt(pass.at(behind));
            if (count <= 0 || behind + count > pass.end())
                break;
            hashed[to] = Hashed{behind, count, messageHash(pass.at(behind), count)};
            expectMessage(hashed[to].hash);
            to = (to + 1) % (depth + 1);
            behind += count;
        }
        return hash;
    }
};

} // namespace

AppendedPacket appendPacket(MessageFile& source, MessageFile& merged, std::int32_t mergedBlocks,
                            std::string_view duplicatesOf)
{
    AppendedPacket result;
    // The reads below would take a pending failure for the end of the file.
    if (platform::takeIoStatus() != 0)
        return result;
    const bool checking = !duplicatesOf.empty() && startDuplicateCheck(merged, duplicatesOf, mergedBlocks + 1);

    // The copy buffer of the capped pool, as large as the file needs: the packets that fit beside
    // it stay as many, and a small packet merges where the pool is nearly used up.
    const std::int32_t fileBlocks = platform::recordFileSize(source);
    if (platform::takeIoStatus() != 0)
        return result;
    const std::int32_t wanted = std::clamp<std::int32_t>(fileBlocks - 1, 1, maxChunkBlocks);
    const std::uint32_t size = static_cast<std::uint32_t>(wanted) * blockSize;
    // Asking first turns a shortage into a failed append instead of run-time error 203.
    if (platform::poolLargestBlock() < size)
        return result;
    struct Held {
        void* block;
        std::uint32_t size;
        ~Held() { platform::poolRelease(block, size); }
    } held{platform::poolAllocate(size), size};
    Pass pass{source, merged, mergedBlocks + 1};
    pass.capacity = bufferBlocks;
    pass.buffer = passBuffer();

    std::int32_t next = 1; // the block of the next header
    Lookahead ahead;
    pass.first = next;
    if (!pass.refill(next))
        return result;
    for (;;) {
        if (next >= pass.end()) {
            // Every block of the buffer before `next` is decided.
            if (pass.ended) {
                // A message that counts blocks the file does not have cannot be appended whole.
                if (next > pass.end() || !pass.writeRun(next))
                    return result;
                break;
            }
            // A plain append copies every block up to the next header; a check has written or left
            // out everything before it.
            if (!pass.turn(pass.end(), checking ? next + 1 : pass.end() + 1))
                return result;
            continue;
        }
        const std::int32_t blocks = ahead.countOf(pass, next);
        if (blocks <= 0)
            break;
        const std::int32_t after = next + blocks;
        if (checking) {
            // The message whole in the buffer when it fits there.
            if (after > pass.end() && !pass.ended && blocks <= pass.capacity && !pass.turn(next, after))
                return result;
            const bool whole = after <= pass.end();
            if (!whole && pass.ended)
                return result;
            const std::uint64_t hash = whole ? ahead.hashOf(pass, next, blocks) : 0;
            // Where it goes when kept: behind the run waiting in the buffer.
            const std::int32_t mergedBlock = pass.writeAt + (next - pass.runStart);
            const Verdict verdict =
                checkMessage(whole ? pass.at(next) : nullptr, hash, source, next, blocks, merged, mergedBlock);
            if (verdict == Verdict::unreadable)
                return result;
            if ((verdict == Verdict::duplicate || !whole) && !pass.writeRun(next))
                return result;
            if (verdict == Verdict::duplicate)
                pass.runStart = after;
            else if (!whole && !pass.copyLong(next, blocks))
                return result;
        }
        next = after;
    }
    if (!pass.writeRun(next))
        return result;
    if (checking)
        finishDuplicateCheck(mergedBlocks + 1, pass.kept);
    result.blocks = next - 1;
    result.keptBlocks = pass.kept;
    result.failed = false;
    return result;
}

} // namespace messages
