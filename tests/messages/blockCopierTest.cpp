// tests/messages/blockCopierTest.cpp
// Copying runs of blocks between message files in chunks from the capped pool.
#include "messages/blockCopier.h"

#include "tests/messages/messageFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Block i of a source file: its number in the first four bytes, then a pattern of its own.
std::string numberedBlocks(std::int32_t blocks)
{
    // The pattern repeats every 256 blocks, so only the number in front tells distant blocks
    // apart, and a chunk copied from the wrong place shows.
    std::string bytes(static_cast<std::size_t>(blocks) * messages::blockSize, '\0');
    for (std::int32_t i = 0; i < blocks; ++i) {
        char* block = bytes.data() + static_cast<std::size_t>(i) * messages::blockSize;
        for (int j = 0; j < 4; ++j)
            block[j] = static_cast<char>((i >> (8 * j)) & 0xFF);
        for (int j = 4; j < messages::blockSize; ++j)
            block[j] = static_cast<char>((i * 7 + j) & 0xFF);
    }
    return bytes;
}

std::string blocksOf(const std::string& bytes, std::int32_t first, std::int32_t count)
{
    // Block numbers count from 0, and a range that reaches past the end comes back shorter.
    return bytes.substr(static_cast<std::size_t>(first) * messages::blockSize,
                        static_cast<std::size_t>(count) * messages::blockSize);
}

class CopyBlocksTest : public ScratchFileTest {
protected:
    messages::MessageFile source;
    messages::MessageFile target;
    std::string sourceBytes;

    void TearDown() override
    {
        // Both files are closed before the base removes the directory.
        platform::closeRecordFile(source);
        platform::closeRecordFile(target);
        ScratchFileTest::TearDown();
    }

    // A source of `blocks` numbered blocks and an empty target, both open.
    void openFiles(std::int32_t blocks)
    {
        sourceBytes = numberedBlocks(blocks);
        openMessageFile(source, "SOURCE.DAT", sourceBytes);
        openMessageFile(target, "TARGET.DAT", "");
    }

    bool copy(std::int32_t start, std::uint16_t count)
    {
        // Starts as false, so a true result can only come from the copy itself.
        bool failed = false;
        messages::copyBlocks(source, target, start, count, failed);
        return failed;
    }
};

TEST_F(CopyBlocksTest, CopiesEveryBlockAcrossChunkBoundaries)
{
    // A full chunk is 511 blocks, or 65408 bytes. The counts cover one block, exactly one chunk,
    // one block more, two chunks and one block, and the largest 16-bit count, which is 128 full
    // chunks and a last one of 127.
    for (const std::uint16_t count : {1, 511, 512, 1023, 65535}) {
        SCOPED_TRACE("count " + std::to_string(count));
        // One block more than is copied, because the copy starts at block 1 and leaves block 0
        // out.
        openFiles(count + 1);
        EXPECT_FALSE(copy(1, count));
        EXPECT_EQ(readFile("TARGET.DAT"), blocksOf(sourceBytes, 1, count));
        EXPECT_EQ(platform::ioStatus, 0);
        // The largest free block equals the whole pool only if every buffer was given back.
        EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
    }
}

TEST_F(CopyBlocksTest, OneFullChunkBufferAtATimeIsEnough)
{
    // The pool holds exactly one full chunk, so each buffer must be released before the next is
    // taken; 65535 blocks need 129 of them in turn.
    platform::poolReset(511 * messages::blockSize);
    openFiles(65536);
    EXPECT_FALSE(copy(1, 65535));
    EXPECT_EQ(readFile("TARGET.DAT"), blocksOf(sourceBytes, 1, 65535));
}

TEST_F(CopyBlocksTest, EmptyLastChunkNeedsNoMemory)
{
    openFiles(5);
    // With an empty pool the copy succeeds only if a count of 0 asks for no memory.
    platform::poolReset(0);
    EXPECT_FALSE(copy(1, 0));
    EXPECT_EQ(readFile("TARGET.DAT"), "");
}

TEST_F(CopyBlocksTest, CountZeroWritesNothingAndLeavesSourceAtStart)
{
    openFiles(10);
    EXPECT_FALSE(copy(3, 0));
    EXPECT_EQ(readFile("TARGET.DAT"), "");
    std::string block(messages::blockSize, '\0');
    // The source is positioned even when nothing is copied, so the next read returns block 3.
    platform::readRecords(source, block.data(), 1);
    EXPECT_EQ(block, blocksOf(sourceBytes, 3, 1));
    EXPECT_EQ(platform::ioStatus, 0);
}

TEST_F(CopyBlocksTest, WritesFromTheTargetsPosition)
{
    openFiles(10);
    const std::string old = numberedBlocks(6);
    openMessageFile(target, "TARGET.DAT", old);
    // The copy positions only the source. The target is written from where the caller left it:
    // blocks 2 to 4 are replaced and block 5 behind them stays.
    platform::seekRecord(target, 2);
    EXPECT_FALSE(copy(5, 3));
    EXPECT_EQ(readFile("TARGET.DAT"), blocksOf(old, 0, 2) + blocksOf(sourceBytes, 5, 3) + blocksOf(old, 5, 1));
}

TEST_F(CopyBlocksTest, ShortReadLeavesTheShortChunkUnwrittenAndReleasesItsBuffer)
{
    // From block 1 on there are 550 blocks. The first chunk of 511 is written, the second asks for
    // 89 and gets 39, and those 39 are dropped.
    openFiles(551);
    EXPECT_TRUE(copy(1, 600));
    EXPECT_EQ(readFile("TARGET.DAT"), blocksOf(sourceBytes, 1, 511));
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
}

TEST_F(CopyBlocksTest, PartialLastSourceBlockIsAShortRead)
{
    openFiles(5);
    // Only blocks 1 to 4 are whole. The 100 bytes behind them do not count as the fifth, so the
    // single chunk is short and none of it is written.
    openMessageFile(source, "SOURCE.DAT", sourceBytes + std::string(100, 'x'));
    EXPECT_TRUE(copy(1, 5));
    EXPECT_EQ(readFile("TARGET.DAT"), "");
    EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
}

TEST_F(CopyBlocksTest, TooLittleMemoryForTheFirstChunkWritesNothing)
{
    openFiles(20);
    // Leaves 1279 bytes free, one less than the ten blocks need.
    void* blocker = platform::poolAllocate(platform::poolCapacity - 10 * messages::blockSize + 1);
    const std::uint32_t largest = platform::poolLargestBlock();
    EXPECT_TRUE(copy(1, 10));
    EXPECT_EQ(readFile("TARGET.DAT"), "");
    EXPECT_EQ(platform::poolLargestBlock(), largest);
    // The size given back is the one that was allocated.
    platform::poolRelease(blocker, platform::poolCapacity - 10 * messages::blockSize + 1);

    // One byte too few for a full chunk. The copy fails at once instead of going on with smaller
    // chunks.
    platform::poolReset(511 * messages::blockSize - 1);
    EXPECT_TRUE(copy(1, 600));
    EXPECT_EQ(readFile("TARGET.DAT"), "");
}

TEST_F(CopyBlocksTest, FullTargetFailsAfterReleasingTheBuffer)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full (/dev/full)";
#endif
    openFiles(10);
    // Opening this device succeeds and each write finds no space. That is reported through
    // `failed`, unlike a write the open mode forbids, which ends the program.
    platform::openRecordFile(target, "/dev/full", messages::blockSize);
    ASSERT_EQ(platform::takeIoStatus(), 0);
    EXPECT_TRUE(copy(1, 5));
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(platform::poolLargestBlock(), platform::poolCapacity);
}

TEST_F(CopyBlocksTest, PendingFailureOrFailedPositioningCopiesNothing)
{
    openFiles(10);
    // Three causes in turn: a failure pending from before, a start below 0 and a closed source.
    // Each one is reported through `failed` and cleared, so the next step begins with a clean
    // status.
    platform::ioStatus = platform::errorAccessDenied;
    EXPECT_TRUE(copy(1, 5));
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_TRUE(copy(-1, 5));
    EXPECT_EQ(platform::ioStatus, 0);
    platform::closeRecordFile(source);
    EXPECT_TRUE(copy(1, 5));
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(readFile("TARGET.DAT"), "");
}

// A transfer against the open mode: POSIX says "bad descriptor", Windows "access denied", as DOS did.
#ifdef _WIN32
constexpr std::uint16_t wrongDirection = platform::errorAccessDenied;
#else
constexpr std::uint16_t wrongDirection = platform::errorInvalidHandle;
#endif

TEST_F(CopyBlocksTest, WriteFailureEndsTheProgram)
{
    openFiles(10);
    writeFile("READONLY.DAT", "");
    // The open mode is a global that applies to the next open, so it is put back at once to keep
    // later opens unaffected.
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(target, named(at("READONLY.DAT")), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    ASSERT_EQ(platform::takeIoStatus(), 0);
    // The report's site ends in 0002 for a failed write and in 0001 for a failed read, which tells
    // the two apart.
    expectRuntimeError([&] { copy(1, 5); }, wrongDirection, "0032:0002");
}

TEST_F(CopyBlocksTest, ReadFailureEndsTheProgram)
{
    openFiles(10);
    // Write only: the read itself fails, which is not a short read.
    platform::openMode = 1;
    platform::openRecordFile(source, named(at("SOURCE.DAT")), messages::blockSize);
    platform::openMode = platform::openReadWrite;
    ASSERT_EQ(platform::takeIoStatus(), 0);
    // A short read only sets `failed`; an error from the read itself ends the program.
    expectRuntimeError([&] { copy(1, 5); }, wrongDirection, "0032:0001");
}

} // namespace
