// tests/driver/mergeRunTest.cpp
// The merge run's limit on MESSAGES.DAT: what index records can address.
#include "driver/mergeRun.h"

#include <gtest/gtest.h>

namespace {

// The first block and the counted blocks together: 16,777,216 blocks (2 GiB) are the most whose
// numbers an index record holds exactly.
TEST(MergeRunTest, IndexRangeEndsAtTwoGibibytesOfBlocks)
{
    const struct {
        std::int64_t counted;
        bool passes;
    } cases[] = {
        {0, false},
        {16777214, false},
        {16777215, false}, // 16,777,216 blocks with the first
        {16777216, true},
        {std::int64_t{65535} * 65535, true}, // far beyond, no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(driver::passesIndexRange(c.counted), c.passes) << c.counted;
}

} // namespace
