// tests/platform/memoryPoolTest.cpp
// The capped pool: exact largest block after fragmentation, coalescing, 203 when exhausted.
#include "platform/memoryPool.h"
#include "platform/runtimeError.h"
#include "tests/scratchDirectory.h"

#include <cstring>

namespace {

// Exercises a pool shared by the whole process, whose callers state the size again on release. The
// first two tests reset it to a small cap, so that the largest free block can be worked out by
// hand, and reset it again at the end for later tests. The death tests let a child process end
// with a runtime error and read its message from a file.
TEST(MemoryPoolTest, LargestBlockIsExactAfterFragmentationAndCoalescing)
{
    // Capped, so that ten blocks of 8,000 leave a known rest.
    constexpr std::uint32_t capacity = 81920;
    platform::poolReset(capacity);
    EXPECT_EQ(platform::poolLargestBlock(), capacity);
    void* blocks[10];
    for (void*& block : blocks) {
        block = platform::poolAllocate(8000);
        std::memset(block, 0x5A, 8000); // the free list must not live in handed-out memory
    }
    // 81,920 - 10 * 8,000 = 1,920, the rest after the last block.
    EXPECT_EQ(platform::poolLargestBlock(), 1920u);
    platform::poolRelease(blocks[2], 8000);
    platform::poolRelease(blocks[6], 8000);
    platform::poolRelease(blocks[3], 8000); // joins 2 and 3
    EXPECT_EQ(platform::poolLargestBlock(), 16000u);
    void* joined = platform::poolAllocate(16000);
    EXPECT_EQ(joined, blocks[2]);
    EXPECT_EQ(platform::poolLargestBlock(), 8000u);
    void* odd = platform::poolAllocate(8000 - 5); // any size up to the largest succeeds
    // 7,995 rounds up to 8,000 and exactly fills the gap left by block 6; the 1,920 at the end are
    // too few.
    EXPECT_EQ(odd, blocks[6]);
    EXPECT_EQ(platform::poolLargestBlock(), 1920u);

    // The size asked for, not the rounded one, is what the caller gives back; it rounds to the
    // same 8,000.
    platform::poolRelease(odd, 8000 - 5);
    platform::poolRelease(joined, 16000);
    for (int i : {0, 1, 4, 5, 7, 8, 9})
        platform::poolRelease(blocks[i], 8000);
    EXPECT_EQ(platform::poolLargestBlock(), capacity);
    platform::poolReset();
}

TEST(MemoryPoolTest, SizesRoundToEightAndResetTakesACap)
{
    platform::poolReset(1000);
    EXPECT_EQ(platform::poolLargestBlock(), 1000u);
    void* one = platform::poolAllocate(1);
    // One byte takes up 8, so 1,000 becomes 992.
    EXPECT_EQ(platform::poolLargestBlock(), 992u);
    void* all = platform::poolAllocate(992);
    EXPECT_EQ(platform::poolLargestBlock(), 0u);
    platform::poolRelease(one, 1);
    platform::poolRelease(all, 992);
    EXPECT_EQ(platform::poolLargestBlock(), 1000u);
    platform::poolReset();
}

class PoolDeathTest : public ScratchDirectory {};

TEST_F(PoolDeathTest, AllocationBeyondTheLargestBlockEndsWithRuntimeError203)
{
    std::string output = portable::deathTestOutput(root);
    // The reset and the allocations happen in the child, so the pool of this process is left as it
    // was.
    EXPECT_EXIT(
        {
            sendConsoleTo(output);
            platform::poolReset();
            platform::poolAllocate(8);
            platform::poolAllocate(platform::poolLargestBlock() + 1);
        },
        ::testing::ExitedWithCode(203), "");
    // The pool's own site, whoever asked for the memory.
    EXPECT_EQ(readFile(output), "Runtime error 203 at 00F0:0001." + portable::consoleLineEnd);
}

TEST_F(PoolDeathTest, RuntimeErrorReportIsThreeDigitsAndUpperCaseHex)
{
    std::string output = portable::deathTestOutput(root);
    EXPECT_EXIT(
        {
            sendConsoleTo(output);
            platform::runtimeError(5, {0x1A, 0xBEEF});
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(readFile(output), "Runtime error 005 at 001A:BEEF." + portable::consoleLineEnd);
}

} // namespace
