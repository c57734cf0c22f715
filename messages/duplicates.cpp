// messages/duplicates.cpp
// Leaving out a later packet's messages that an earlier packet of the same board already gave.
#include "messages/duplicates.h"

#include "messages/errorSites.h"
#include "platform/ioStatus.h"
#include "text/textUtilities.h"

#include <cstring>
#include <string>
#include <vector>

namespace messages {

namespace {

constexpr std::uint8_t statusOffset = 0;
constexpr std::uint8_t logicalNumberOffset = 125;
// Blocks read at a time for a hash or a comparison; a message may have up to 32,767.
constexpr std::uint16_t pieceBlocks = 32;

// A held message: the high half of its hash and its header's block in the merged file (0: an
// empty slot). The low half chose the slot.
struct Slot {
    std::uint32_t tag;
    std::int32_t block;
};

// One board's held messages, open addressing, at most three quarters full: 8 to 16 bytes a message.
struct Board {
    std::string id;
    std::vector<Slot> slots;
    std::size_t used = 0;
};

struct Packet {
    std::int32_t firstBlock;
    std::int32_t blocks;
    std::int32_t board;   // index into boards; -1: none
    bool held;            // its messages are in its board's table
};

std::vector<Board> boards;
std::vector<Packet> packets;
std::vector<DroppedBlocks> dropped;
std::uint32_t duplicates = 0;

// The packet whose check last finished: its messages went into its board's table as they were
// kept, so when it is noted it is held already.
std::int32_t checkedBoardDone = -1;   // -1: none since the last note
std::int32_t doneFirstBlock = 0;
std::int32_t doneBlockCount = 0;

std::int32_t boardIndex(std::string_view id)
{
    const std::string upper = text::upperCased(id);
    for (std::size_t i = 0; i < boards.size(); ++i)
        if (boards[i].id == upper)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Four words at a time over the blocks, each into a state of its own so that the multiplications
// need not wait for one another; a block is four groups of four. The header's changing bytes are
// zeroed first by the caller.
struct Hash {
    std::uint64_t state[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                              0x082EFA98EC4E6C89ull};
    // The four states in locals, one line each: written as a loop over an array, the compiler
    // made vector code of it that emulates the 64-bit multiplications and took twice the time.
    void add(const unsigned char* bytes, std::size_t size)
    {
        std::uint64_t a = state[0];
        std::uint64_t b = state[1];
        std::uint64_t c = state[2];
        std::uint64_t d = state[3];
        for (std::size_t at = 0; at + 32 <= size; at += 32) {
            std::uint64_t words[4];
            std::memcpy(words, bytes + at, 32);
            a = (a ^ words[0]) * 0x9E3779B97F4A7C15ull;
            a ^= a >> 29;
            b = (b ^ words[1]) * 0x9E3779B97F4A7C15ull;
            b ^= b >> 29;
            c = (c ^ words[2]) * 0x9E3779B97F4A7C15ull;
            c ^= c >> 29;
            d = (d ^ words[3]) * 0x9E3779B97F4A7C15ull;
            d ^= d >> 29;
        }
        state[0] = a;
        state[1] = b;
        state[2] = c;
        state[3] = d;
    }
    std::uint64_t value() const
    {
        std::uint64_t z = state[0];
        for (std::size_t lane = 1; lane < 4; ++lane) {
            z = (z ^ state[lane]) * 0xBF58476D1CE4E5B9ull;
            z ^= z >> 31;
        }
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

void maskHeader(unsigned char* header)
{
    header[statusOffset] = 0;
    header[logicalNumberOffset] = 0;
    header[logicalNumberOffset + 1] = 0;
}

// Reads `count` blocks at `block` whole, checked at `site`; false when the file holds fewer (or
// its positioning fails, tested).
bool readPiece(MessageFile& file, std::int32_t block, unsigned char* into, std::uint16_t count,
               platform::ErrorSite site)
{
    platform::seekRecord(file, block);
    if (platform::takeIoStatus() != 0)
        return false;
    std::uint16_t moved = 0;
    platform::readRecords(file, into, count, moved);
    platform::checkIoStatus(site);
    return moved == count;
}

// The blocks of the next piece of a message of `count` blocks, `done` of them read.
std::uint16_t pieceAfter(std::int32_t done, std::int32_t count)
{
    return static_cast<std::uint16_t>(count - done < pieceBlocks ? count - done : pieceBlocks);
}

std::vector<unsigned char>& pieceBuffer(std::size_t which)
{
    static std::vector<unsigned char> buffers[2];
    if (buffers[which].empty())
        buffers[which].resize(std::size_t{pieceBlocks} * blockSize);
    return buffers[which];
}

// The hash of the message of `count` blocks at `block`; false when it cannot be read whole.
bool hashMessage(MessageFile& file, std::int32_t block, std::int32_t count, platform::ErrorSite site,
                 std::uint64_t& hash)
{
    unsigned char* buffer = pieceBuffer(0).data();
    Hash h;
    for (std::int32_t done = 0; done < count;) {
        const std::uint16_t piece = pieceAfter(done, count);
        if (!readPiece(file, block + done, buffer, piece, site))
            return false;
        if (done == 0)
            maskHeader(buffer);
        h.add(buffer, std::size_t{piece} * blockSize);
        done += piece;
    }
    hash = h.value();
    return true;
}

// The message of `count` blocks against the held one at `heldBlock` of `merged`, byte for byte
// but for the header's changing bytes: `bytes` in memory, or with `bytes` null the message at
// `block` of `source`.
bool sameMessage(const unsigned char* bytes, MessageFile& source, std::int32_t block, MessageFile& merged,
                 std::int32_t heldBlock, std::int32_t count)
{
    unsigned char* mine = pieceBuffer(0).data();
    unsigned char* held = pieceBuffer(1).data();
    for (std::int32_t done = 0; done < count;) {
        const std::uint16_t piece = pieceAfter(done, count);
        const std::size_t size = std::size_t{piece} * blockSize;
        if (bytes != nullptr)
            std::memcpy(mine, bytes + static_cast<std::size_t>(done) * blockSize, size);
        else if (!readPiece(source, block + done, mine, piece, site::duplicateRead))
            return false;
        if (!readPiece(merged, heldBlock + done, held, piece, site::duplicateReadBack))
            return false;
        if (done == 0) {
            maskHeader(mine);
            maskHeader(held);
        }
        if (std::memcmp(mine, held, size) != 0)
            return false;
        done += piece;
    }
    return true;
}

// A held message keeps 32 bits of its hash, which also choose its slot: the table can grow from
// them alone, and a wrong candidate only costs a comparison.
std::uint32_t tagOf(std::uint64_t hash)
{
    return static_cast<std::uint32_t>(hash >> 32);
}

std::size_t slotOf(const Board& board, std::uint32_t tag)
{
    return static_cast<std::size_t>(tag) & (board.slots.size() - 1);
}

void place(Board& board, Slot slot)
{
    std::size_t at = slotOf(board, slot.tag);
    while (board.slots[at].block != 0)
        at = (at + 1) & (board.slots.size() - 1);
    board.slots[at] = slot;
    ++board.used;
}

// Grows the table, when it must, to hold `messages` at most three quarters full.
void reserve(Board& board, std::size_t messages)
{
    if (messages * 4 <= board.slots.size() * 3)
        return;
    std::size_t size = board.slots.size() < 1024 ? 1024 : board.slots.size() * 2;
    while (messages * 4 > size * 3)
        size *= 2;
    std::vector<Slot> old(size, Slot{0, 0});
    old.swap(board.slots);
    board.used = 0;
    for (const Slot& slot : old)
        if (slot.block != 0)
            place(board, slot);
}

void insert(Board& board, std::uint64_t hash, std::int32_t block)
{
    reserve(board, board.used + 1);
    place(board, Slot{tagOf(hash), block});
}

// The held packets' messages are whole: they were copied, or walked in the first packet within
// its file; a message that cannot be read whole (the first packet's last one may count blocks
// its file does not have) is not held.
void holdPacket(MessageFile& merged, Board& board, const Packet& packet)
{
    MessageHeader header;
    const std::int32_t end = packet.firstBlock + packet.blocks;
    for (std::int32_t block = packet.firstBlock; block < end;) {
        if (!readPiece(merged, block, header.bytes, 1, site::duplicateReadBack))
            return;
        const std::int32_t count = blockCount(header);
        if (count <= 0)
            return;
        std::uint64_t hash = 0;
        if (block + count <= end && hashMessage(merged, block, count, site::duplicateReadBack, hash))
            insert(board, hash, block);
        block += count;
    }
}

// The board of the packet being checked (-1: none), and the merged block its messages begin at:
// its own messages, held from there on as they are kept, are no match for one another.
std::int32_t checkedBoard = -1;
std::int32_t checkedFirstBlock = 0;

// True when a message of an earlier packet held for the board equals the message (as
// sameMessage takes it). Else the message is held itself, at `mergedBlock`, in the empty slot
// where the search ended, whose memory is at hand then (held when the next packet of the board
// comes, each message would meet the table a second time, a cache miss into megabytes).
bool isDuplicate(const unsigned char* bytes, MessageFile& source, std::int32_t block, std::int32_t count,
                 std::uint64_t hash, MessageFile& merged, Board& board, std::int32_t mergedBlock)
{
    reserve(board, board.used + 1);
    const std::uint32_t tag = tagOf(hash);
    std::size_t at = slotOf(board, tag);
    for (; board.slots[at].block != 0; at = (at + 1) & (board.slots.size() - 1))
        if (board.slots[at].tag == tag && board.slots[at].block < checkedFirstBlock
            && sameMessage(bytes, source, block, merged, board.slots[at].block, count))
            return true;
    board.slots[at] = Slot{tag, mergedBlock};
    ++board.used;
    return false;
}

} // namespace

void notePacket(std::string_view boardId, std::int32_t firstBlock, std::int32_t blocks)
{
    std::int32_t board = -1;
    if (!boardId.empty()) {
        board = boardIndex(boardId);
        if (board < 0) {
            boards.push_back(Board{text::upperCased(boardId), {}, 0});
            board = static_cast<std::int32_t>(boards.size() - 1);
        }
    }
    // A packet checked for duplicates was held as it was appended.
    const bool held = board >= 0 && board == checkedBoardDone && firstBlock == doneFirstBlock && blocks == doneBlockCount;
    checkedBoardDone = -1;
    packets.push_back(Packet{firstBlock, blocks, board, held});
    dropped.clear();
}

bool mayHoldDuplicates(std::string_view boardId)
{
    return !boardId.empty() && boardIndex(boardId) >= 0;
}

bool startDuplicateCheck(MessageFile& merged, std::string_view boardId, std::int32_t firstBlock)
{
    dropped.clear();
    checkedBoardDone = -1;
    checkedBoard = boardIndex(boardId);
    checkedFirstBlock = firstBlock;
    if (checkedBoard < 0)
        return false;
    Board& board = boards[static_cast<std::size_t>(checkedBoard)];
    for (Packet& packet : packets)
        if (packet.board == checkedBoard && !packet.held) {
            holdPacket(merged, board, packet);
            packet.held = true;
        }
    return true;
}

std::uint64_t messageHash(const unsigned char* bytes, std::int32_t count)
{
    unsigned char header[blockSize];
    std::memcpy(header, bytes, blockSize);
    maskHeader(header);
    Hash h;
    h.add(header, blockSize);
    h.add(bytes + blockSize, static_cast<std::size_t>(count - 1) * blockSize);
    return h.value();
}

void expectMessage(std::uint64_t hash)
{
    const Board& board = boards[static_cast<std::size_t>(checkedBoard)];
    if (!board.slots.empty())
        __builtin_prefetch(&board.slots[slotOf(board, tagOf(hash))]);
}

Verdict checkMessage(const unsigned char* bytes, std::uint64_t hash, MessageFile& source, std::int32_t block,
                     std::int32_t count, MessageFile& merged, std::int32_t mergedBlock)
{
    if (bytes == nullptr && !hashMessage(source, block, count, site::duplicateRead, hash))
        return Verdict::unreadable;
    if (!isDuplicate(bytes, source, block, count, hash, merged, boards[static_cast<std::size_t>(checkedBoard)],
                     mergedBlock))
        return Verdict::kept;
    const auto first = static_cast<std::uint32_t>(block);
    const auto after = static_cast<std::uint32_t>(block + count);
    if (!dropped.empty() && dropped.back().end == first)
        dropped.back().end = after;
    else
        dropped.push_back(DroppedBlocks{first, after});
    ++duplicates;
    return Verdict::duplicate;
}

void finishDuplicateCheck(std::int32_t firstBlock, std::int32_t keptBlocks)
{
    checkedBoardDone = checkedBoard;
    doneFirstBlock = firstBlock;
    doneBlockCount = keptBlocks;
}

std::span<const DroppedBlocks> droppedBlocks()
{
    return dropped;
}

std::uint32_t duplicatesLeftOut()
{
    return duplicates;
}

void forgetPackets()
{
    boards.clear();
    packets.clear();
    dropped.clear();
    duplicates = 0;
    checkedBoardDone = -1;
    checkedBoard = -1;
}

} // namespace messages
