// tests/messages/packetAppendTest.cpp
// The one pass over a later packet: its walk, its copy through the buffer, its duplicates left out.
#include "messages/duplicates.h"
#include "messages/packetAppend.h"

#include "tests/messages/messageFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A message of `blocks` blocks whose text blocks differ with `seed` and their position, so that a
// block copied to the wrong place or twice shows.
std::string message(std::int32_t blocks, int seed, unsigned char conference = 1)
{
    std::string bytes = headerBlock(std::to_string(blocks), conference);
    bytes[1] = static_cast<char>('a' + seed % 26);
    for (std::int32_t i = 1; i < blocks; ++i) {
        std::string text(messages::blockSize, ' ');
        for (int j = 0; j < messages::blockSize; ++j)
            text[static_cast<std::size_t>(j)] = static_cast<char>('!' + (seed * 31 + i * 7 + j) % 90);
        bytes += text;
    }
    return bytes;
}

// The same message as a second download gives it: another status byte and logical number.
std::string againAsDownloaded(std::string bytes)
{
    bytes[0] = '*';
    bytes[125] = 'x';
    bytes[126] = 'y';
    return bytes;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += part;
    return all;
}

std::int32_t blocksOf(const std::string& bytes)
{
    return static_cast<std::int32_t>(bytes.size() / messages::blockSize);
}

class PacketAppendTest : public ScratchFileTest {
protected:
    messages::MessageFile merged;
    messages::MessageFile later;

    void SetUp() override
    {
        ScratchFileTest::SetUp();
        messages::forgetPackets();
    }
    void TearDown() override
    {
        platform::closeRecordFile(merged);
        platform::closeRecordFile(later);
        platform::settleRecordFiles();
        messages::forgetPackets();
        ScratchFileTest::TearDown();
    }

    // The merged file of the first packet's messages, noted as a packet of `board`.
    void firstPacket(const std::string& messagesBytes, const std::string& board = "")
    {
        openMessageFile(merged, "MERGED.DAT", packetHeader() + messagesBytes);
        messages::notePacket(board, 1, blocksOf(messagesBytes));
    }

    messages::AppendedPacket append(const std::string& fileBytes, const std::string& board = "")
    {
        openMessageFile(later, "LATER.DAT", fileBytes);
        const std::int32_t mergedBlocks = platform::recordFileSize(merged) - 1;
        return messages::appendPacket(later, merged, mergedBlocks,
                                      messages::mayHoldDuplicates(board) ? board : std::string_view());
    }

    std::string mergedBytes()
    {
        platform::settleRecordFiles();
        return readFile("MERGED.DAT");
    }
};

// Every layout of a later packet, appended plainly and with the check for duplicates (which finds
// none), gives the blocks its walk covers behind the merged ones, and the walk's count.
TEST_F(PacketAppendTest, AppendsWhatTheWalkCoversAcrossThePiecesOfItsBuffer)
{
    const std::string first = message(3, 1) + message(1, 2);
    const struct {
        const char* what;
        std::vector<std::string> walked; // the messages the walk takes
        std::string behind;              // what follows them and is not appended
    } cases[] = {
        {"a few small messages", {message(3, 10), message(1, 11), message(5, 12)}, ""},
        {"messages that pass the ends of the pieces",
         {message(1000, 20), message(1000, 21), message(999, 22), message(7, 23), message(1100, 24)},
         ""},
        {"a message longer than the buffer", {message(2, 30), message(3000, 31), message(4, 32)}, ""},
        {"one message of exactly a buffer", {message(2048, 40), message(1, 41)}, ""},
        {"a header of count 0 ends the walk", {message(2, 50), message(600, 51)}, headerBlock("0") + message(2, 52)},
        {"a count that is no number ends it", {message(4, 60)}, headerBlock("x1") + message(3, 61)},
        {"a part of a block behind the last message", {message(2, 70), message(2, 71)}, std::string(100, 'z')},
        {"no message at all", {}, ""},
    };
    for (const bool checking : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (checking ? ", checked for duplicates" : ", plain"));
            messages::forgetPackets();
            firstPacket(first, "BOARD");
            const std::string walked = joined(c.walked);
            const messages::AppendedPacket appended =
                append(packetHeader() + walked + c.behind, checking ? "BOARD" : "");
            EXPECT_FALSE(appended.failed);
            EXPECT_EQ(appended.blocks, blocksOf(walked));
            EXPECT_EQ(appended.keptBlocks, blocksOf(walked));
            EXPECT_TRUE(mergedBytes() == packetHeader() + first + walked);
            EXPECT_EQ(messages::droppedBlocks().size(), 0u);
            EXPECT_EQ(platform::ioStatus, 0);
            EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
            platform::closeRecordFile(merged);
            platform::closeRecordFile(later);
        }
    }
}

// The first write ends on a page of the merged file, wherever the merged messages end; what the
// file holds is the same.
TEST_F(PacketAppendTest, LandsRightBehindMergedMessagesOfEveryLength)
{
    for (const std::int32_t firstBlocks : {1, 31, 32, 33, 2047, 2080}) {
        SCOPED_TRACE(std::to_string(firstBlocks) + " merged blocks");
        messages::forgetPackets();
        const std::string first = message(firstBlocks, 1);
        firstPacket(first);
        const std::string walked = message(900, 2) + message(900, 3) + message(900, 4);
        const messages::AppendedPacket appended = append(packetHeader() + walked);
        EXPECT_FALSE(appended.failed);
        EXPECT_TRUE(mergedBytes() == packetHeader() + first + walked);
        platform::closeRecordFile(merged);
        platform::closeRecordFile(later);
    }
}

TEST_F(PacketAppendTest, LeavesOutDuplicatesWhereverThePiecesEnd)
{
    const std::string small = message(2, 1);
    const std::string wide = message(1500, 2);   // passes the end of a piece in the later packet
    const std::string longer = message(2500, 3); // longer than the buffer
    const std::string other = message(4, 4);
    firstPacket(small + wide + longer + other, "Board");

    const std::string fresh1 = message(1000, 10);
    const std::string fresh2 = message(3, 11);
    const std::string fresh3 = message(2200, 12);
    const std::string second = fresh1 + againAsDownloaded(wide) + fresh2 + againAsDownloaded(longer)
                               + againAsDownloaded(small) + fresh3 + againAsDownloaded(other);
    const messages::AppendedPacket appended = append(packetHeader() + second, "BOARD");

    EXPECT_FALSE(appended.failed);
    EXPECT_EQ(appended.blocks, blocksOf(second));
    EXPECT_EQ(appended.keptBlocks, blocksOf(fresh1 + fresh2 + fresh3));
    EXPECT_TRUE(mergedBytes() == packetHeader() + small + wide + longer + other + fresh1 + fresh2 + fresh3);
    EXPECT_EQ(messages::duplicatesLeftOut(), 4u);
    const std::uint32_t a = 1 + 1000;
    const std::uint32_t b = a + 1500 + 3;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {a, a + 1500}, {b, b + 2500 + 2}, {b + 2502 + 2200, b + 2502 + 2200 + 4}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;
    for (const messages::DroppedBlocks& run : messages::droppedBlocks())
        dropped.push_back({run.first, run.end});
    EXPECT_EQ(dropped, expected);

    // The kept messages stand for this packet when a third one of the board repeats them.
    messages::notePacket("BOARD", 1 + blocksOf(small + wide + longer + other), appended.keptBlocks);
    platform::closeRecordFile(later);
    const std::string third = againAsDownloaded(fresh3) + message(5, 20) + againAsDownloaded(fresh1);
    const messages::AppendedPacket again = append(packetHeader() + third, "BOARD");
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.keptBlocks, 5);
    EXPECT_EQ(messages::duplicatesLeftOut(), 6u);
}

TEST_F(PacketAppendTest, FailsWhereTheMessagesCannotBeAppendedWhole)
{
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"the last message counts blocks the file does not have", packetHeader() + message(3, 1) + headerBlock("9")},
        {"so does a long one", packetHeader() + message(3, 1) + message(3000, 2).substr(0, 2500 * 128)},
    };
    for (const bool checking : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (checking ? ", checked for duplicates" : ", plain"));
            messages::forgetPackets();
            firstPacket(message(2, 9), "BOARD");
            EXPECT_TRUE(append(c.file, checking ? "BOARD" : "").failed);
            EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
            platform::closeRecordFile(merged);
            platform::closeRecordFile(later);
        }
    }
}

TEST_F(PacketAppendTest, APendingFailureOrASourceNotOpenFailsBeforeAnythingIsWritten)
{
    firstPacket(message(2, 1));
    openMessageFile(later, "LATER.DAT", packetHeader() + message(3, 2));
    platform::ioStatus = 5;
    EXPECT_TRUE(messages::appendPacket(later, merged, 2, "").failed);
    platform::closeRecordFile(later);
    messages::MessageFile unopened;
    EXPECT_TRUE(messages::appendPacket(unopened, merged, 2, "").failed);
    platform::takeIoStatus();
    EXPECT_TRUE(mergedBytes() == packetHeader() + message(2, 1));
}

// The copy buffer comes from the capped pool, as large as the packet needs: a small packet fits
// where a large one finds no room, and neither keeps the buffer.
TEST_F(PacketAppendTest, TakesTheCopyBufferFromThePoolAsLargeAsThePacketNeeds)
{
    firstPacket(message(2, 1));
    const std::uint32_t left = 10 * messages::blockSize;
    void* blocker = platform::poolAllocate(platform::poolCapacity - left);
    const std::string small = message(4, 2) + message(6, 3);
    EXPECT_FALSE(append(packetHeader() + small).failed);
    platform::closeRecordFile(later);
    EXPECT_TRUE(append(packetHeader() + message(11, 4)).failed);
    EXPECT_EQ(platform::poolLargestBlock(), left);
    platform::poolRelease(blocker, platform::poolCapacity - left);
    EXPECT_TRUE(mergedBytes() == packetHeader() + message(2, 1) + small);
}

TEST_F(PacketAppendTest, AFullMergedFileFailsTheAppendAndGivesTheBufferBack)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full (/dev/full)";
#endif
    platform::openRecordFile(merged, "/dev/full", messages::blockSize);
    ASSERT_EQ(platform::takeIoStatus(), 0);
    openMessageFile(later, "LATER.DAT", packetHeader() + message(3, 1));
    EXPECT_TRUE(messages::appendPacket(later, merged, 0, "").failed);
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
}

// A transfer against the open mode: POSIX says "bad descriptor", Windows "access denied", as DOS did.
#ifdef _WIN32
constexpr std::uint16_t wrongDirection = platform::errorAccessDenied;
#else
constexpr std::uint16_t wrongDirection = platform::errorInvalidHandle;
#endif

TEST_F(PacketAppendTest, AReadOrWriteTheSystemRefusesEndsTheProgramAtItsSite)
{
    writeFile("READONLY.DAT", packetHeader());
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(merged, named(at("READONLY.DAT")), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    ASSERT_EQ(platform::takeIoStatus(), 0);
    openMessageFile(later, "LATER.DAT", packetHeader() + message(3, 1));
    expectRuntimeError([&] { messages::appendPacket(later, merged, 0, ""); }, wrongDirection, "0032:0002");
    platform::closeRecordFile(merged);

    firstPacket(message(2, 2));
    // Write only: the read itself fails, which is not a short read.
    platform::openMode = 1;
    platform::openRecordFile(later, named(at("LATER.DAT")), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    ASSERT_EQ(platform::takeIoStatus(), 0);
    expectRuntimeError([&] { messages::appendPacket(later, merged, 2, ""); }, wrongDirection, "0032:0001");
}

} // namespace
