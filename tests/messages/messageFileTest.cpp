// tests/messages/messageFileTest.cpp
// The header fields and the walk over the message headers of MESSAGES.DAT.
#include "messages/messageFile.h"

#include "tests/messages/messageFileBuilder.h"
#include "text/textUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The copy has no bound of its own, so the block must not be longer than the header's bytes. One
// block from the builder is the intended input.
messages::MessageHeader asHeader(const std::string& block)
{
    messages::MessageHeader header;
    std::copy(block.begin(), block.end(), header.bytes);
    return header;
}

TEST(MessageHeaderTest, ConferenceIsOneByteBeforeABlankElseTwoLittleEndian)
{
    // A blank in the second byte means it is unused. Read as a high byte it would turn 7 into
    // 0x2007. With 1 there, 44 becomes 256 + 44 = 300.
    EXPECT_EQ(messages::conference(asHeader(headerBlock("1", 7, ' '))), 7);
    EXPECT_EQ(messages::conference(asHeader(headerBlock("1", 44, 1))), 300);
    EXPECT_EQ(messages::conference(asHeader(headerBlock("1", 5, 0))), 5);
    EXPECT_EQ(messages::conference(asHeader(headerBlock("1", 0xFF, 0xFF))), 65535);
}

TEST(MessageHeaderTest, RecipientIsTheTwentyFiveBytesAsStored)
{
    std::string block = headerBlock("1", 0, ' ', "john doe");
    // Byte 30 is the tenth of the field, which begins at 21. The zero neither ends the name nor is
    // replaced, and the trailing blanks stay too, so callers compare all 25 bytes.
    block[30] = '\0';
    EXPECT_EQ(std::string(messages::recipient(asHeader(block))), std::string("john doe ") + '\0' + std::string(15, ' '));
}

TEST(MessageHeaderTest, BlockCountStripsBlanksAtBothEndsOnly)
{
    struct Case {
        std::string field;
        std::int16_t count;
    };
    // After stripping, the whole rest must be a number, or the count is 0; zero bytes, tabs and
    // inner blanks are not stripped. A sign and a hexadecimal $ are accepted. Values wrap to 16
    // bits: 65539 is 65536 + 3 and gives 3, and 999999 less 15 times 65536 gives 16959.
    const std::vector<Case> cases = {
        {"3     ", 3}, {"     3", 3}, {"  12  ", 12}, {"32767 ", 32767}, {"-5    ", -5},
        {"      ", 0}, {std::string(6, '\0'), 0}, {std::string("3") + std::string(5, '\0'), 0},
        {"1 2   ", 0}, {"\t3    ", 0}, {"abc   ", 0}, {"+3    ", 3}, {"  $1F ", 31}, {"3a    ", 0},
        {"65539 ", 3}, {"999999", 16959}, {"000007", 7}, {" 3 -  ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messages::blockCount(asHeader(headerBlock(c.field))), c.count) << "field '" << c.field << "'";
}

// The common field is read on a shorter road than the general rule; both must agree on any field.
TEST(MessageHeaderTest, BlockCountAgreesWithTheGeneralRuleOnAnyField)
{
    const std::string alphabet = " 0123456789+-$aF\t";
    // A fixed seed yields the same fields on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int n = 0; n < 200000; ++n) {
        std::string field(6, ' ');
        for (char& c : field) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after a few
            // steps.
            c = alphabet[(seed >> 16) % alphabet.size()];
        }
        // Mostly blanks and digits, where the shorter road goes.
        if (n % 2 == 0)
            for (char& c : field)
                if (c < '0' || c > '9')
                    c = ' ';
        // The general rule spelled out: strip blanks at both ends, then convert. Any change to
        // blockCount must still give this result, for malformed fields as well.
        const std::int16_t general = text::viewToInt(text::stripEnds(field, ' ', true, true));
        ASSERT_EQ(messages::blockCount(asHeader(headerBlock(field))), general) << "field '" << field << "'";
    }
}

class CountMessageBlocksTest : public ScratchFileTest {
protected:
    messages::MessageFile file;

    void TearDown() override
    {
        // Closed here, before the base removes the directory.
        platform::closeRecordFile(file);
        ScratchFileTest::TearDown();
    }

    void expectCount(const std::string& bytes, std::int32_t blocks, std::uint16_t count)
    {
        openMessageFile(file, "MESSAGES.DAT", bytes);
        // Both results start with values the walk cannot give for these files, so one left unset
        // would show.
        std::int32_t totalBlocks = -1;
        std::uint16_t messageCount = 999;
        messages::countMessageBlocks(file, totalBlocks, messageCount);
        EXPECT_EQ(totalBlocks, blocks);
        EXPECT_EQ(messageCount, count);
        // Running into the end of the file is how the walk normally stops, and it must leave no
        // failure behind.
        EXPECT_EQ(platform::ioStatus, 0);
    }
};

// Block 0, then messages of 1, 2 and 5 blocks with headers at blocks 1, 2 and 4.
std::string threeMessages()
{
    // Nine blocks in all; the total leaves out the packet header and is 8. Each text block would
    // pass as a header with a count of 1, so a wrong step changes both results.
    return packetHeader() + headerBlock("1") + headerBlock("2") + textBlock() + headerBlock("5") + textBlock()
           + textBlock() + textBlock() + textBlock();
}

TEST_F(CountMessageBlocksTest, EmptyFileAndPacketHeaderAloneHaveNoMessages)
{
    // A file without even a packet header is no error.
    expectCount("", 0, 0);
    expectCount(packetHeader(), 0, 0);
}

TEST_F(CountMessageBlocksTest, WalksFromHeaderToHeaderToTheEnd)
{
    expectCount(threeMessages(), 8, 3);
}

TEST_F(CountMessageBlocksTest, TrustsTheLastCountWhenTextBlocksAreMissing)
{
    // Five blocks end right behind the header at block 4. Its count of 5 is still added in full: 1
    // + 2 + 5 = 8. The next line cuts inside a text block with the same result.
    expectCount(threeMessages().substr(0, 5 * 128), 8, 3);
    expectCount(threeMessages().substr(0, 7 * 128 + 40), 8, 3);
    expectCount(packetHeader() + headerBlock("1") + headerBlock("10"), 11, 2);
}

TEST_F(CountMessageBlocksTest, LoneHeaderInTheLastBlockIsCounted)
{
    // The last header stands at block 3 with nothing behind it, and its block and message both
    // count.
    expectCount(packetHeader() + headerBlock("2") + textBlock() + headerBlock("1"), 3, 2);
}

TEST_F(CountMessageBlocksTest, NonPositiveOrNonNumericCountEndsTheWalkUncounted)
{
    const std::vector<std::string> fields = {"", std::string(6, '\0'), "0", "-5", "1 2", "x"};
    for (const std::string& field : fields) {
        SCOPED_TRACE("field '" + field + "'");
        // The bad header is at block 3. Neither it nor the valid one behind it is counted, which
        // leaves the first message with its 2 blocks.
        expectCount(packetHeader() + headerBlock("2") + textBlock() + headerBlock(field) + headerBlock("1"), 2, 1);
        // Closed before the next round writes and opens the same file again.
        platform::closeRecordFile(file);
    }
}

TEST_F(CountMessageBlocksTest, PartialLastBlockIsNeverAHeader)
{
    // 127 bytes that hold a valid count field at its usual place.
    expectCount(packetHeader() + headerBlock("1") + headerBlock("1").substr(0, 127), 1, 1);
}

TEST_F(CountMessageBlocksTest, PendingFailureEndsTheWalkAndIsCleared)
{
    openMessageFile(file, "MESSAGES.DAT", threeMessages());
    // Set after the open, which requires a status of 0. The walk then stops before the first
    // header and still sets both results to 0.
    platform::ioStatus = platform::errorAccessDenied;
    std::int32_t totalBlocks = -1;
    std::uint16_t messageCount = 999;
    messages::countMessageBlocks(file, totalBlocks, messageCount);
    EXPECT_EQ(totalBlocks, 0);
    EXPECT_EQ(messageCount, 0);
    EXPECT_EQ(platform::ioStatus, 0);
}

TEST_F(CountMessageBlocksTest, UnopenedFileHasNoMessagesAndLeavesNoFailure)
{
    // Passed without ever being opened: the failure this causes ends the walk and is cleared like
    // a pending one.
    messages::MessageFile unopened;
    std::int32_t totalBlocks = -1;
    std::uint16_t messageCount = 999;
    messages::countMessageBlocks(unopened, totalBlocks, messageCount);
    EXPECT_EQ(totalBlocks, 0);
    EXPECT_EQ(messageCount, 0);
    EXPECT_EQ(platform::ioStatus, 0);
}

} // namespace
