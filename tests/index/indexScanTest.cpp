// tests/index/indexScanTest.cpp
// Rebuilding the index files from a merged message file.
#include "index/indexScan.h"

#include "index/indexRecord.h"

#include "run/runState.h"
#include "settings/configFile.h"
#include "tests/messages/messageFileBuilder.h"

#include "tests/portable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The five bytes of an index record: a block number as a Microsoft single, then the low byte of
// the conference. The two lowest number bytes are fixed at zero, which is enough for the small
// numbers used here. For example 0x60, 0x83 is 1.75 times 4, block number 7.
std::string record(unsigned char b2, unsigned char b3, unsigned char conference)
{
    return std::string{'\0', '\0', static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(conference)};
}

const std::string progressLine = portable::consoleLineEnd + "Creating index files ..." + portable::consoleLineEnd;

class BuildIndexesTest : public ScratchFileTest {
protected:
    messages::MessageFile messageFile;

    void SetUp() override
    {
        ScratchFileTest::SetUp();
        run::workNewDir = named(root);
        // The name is filled with blanks to 25 characters, the width of the recipient field it is
        // compared with.
        settings::programSettings.personalName = named(std::string("JOHN DOE") + std::string(17, ' '));
    }

    void TearDown() override
    {
        platform::closeRecordFile(messageFile);
        // The setting is shared by the whole program, so it is emptied again for the tests that
        // follow.
        settings::programSettings.personalName = "";
        ScratchFileTest::TearDown();
    }

    // Runs the scan over the bytes and hands back every index file by name; the progress line
    // must be all it prints.
    std::map<std::string, std::string> scan(const std::string& bytes)
    {
        openMessageFile(messageFile, "MESSAGES.DAT", bytes);
        portable::StandardOutputCapture capture;
        // The capture starts after the message file is opened and ends right behind the scan, so
        // that only the scan's own output is compared.
        capture.begin();
        ndx::buildIndexes(messageFile);
        EXPECT_EQ(capture.end(), progressLine);
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            // The message file lies in the same directory as the index files and must not be
            // counted among them.
            if (name != "MESSAGES.DAT")
                files[name] = readFile(name);
        }
        return files;
    }
};

using Files = std::map<std::string, std::string>;

TEST_F(BuildIndexesTest, EveryMessageGoesToItsConferenceInFileOrder)
{
    // The headers stand at blocks 1, 3 and 6, counting the packet header as block 0. Index records
    // count from 1, so the numbers expected are 2, 4 and 7.
    const std::string bytes = packetHeader() + headerBlock("2", 0) + textBlock() + headerBlock("3", 5) + textBlock()
                              + textBlock() + headerBlock("2", 0) + textBlock();
    EXPECT_EQ(scan(bytes), (Files{{"000.NDX", record(0x00, 0x82, 0) + record(0x60, 0x83, 0)},
                                  {"005.NDX", record(0x00, 0x83, 5)}}));
    EXPECT_EQ(platform::ioStatus, 0);
}

TEST_F(BuildIndexesTest, PacketHeaderAloneMakesNoIndexFile)
{
    EXPECT_EQ(scan(packetHeader()), Files{});
}

TEST_F(BuildIndexesTest, CountsPaddedOnEitherSideReadAlike)
{
    const std::string bytes = packetHeader() + headerBlock("     3", 1) + textBlock() + textBlock()
                              + headerBlock("3     ", 1) + textBlock() + textBlock();
    EXPECT_EQ(scan(bytes), (Files{{"001.NDX", record(0x00, 0x82, 1) + record(0x20, 0x83, 1)}}));
}

TEST_F(BuildIndexesTest, NonPositiveCountEndsTheScanThere)
{
    // The message before the bad count keeps its record, the one with the bad count gets none, and
    // the valid one behind it is never reached. An empty field is six blanks.
    for (const std::string field : {"", "0", "-3"}) {
        SCOPED_TRACE("field '" + field + "'");
        const std::string bytes = packetHeader() + headerBlock("1", 2) + headerBlock(field, 2) + headerBlock("1", 2);
        EXPECT_EQ(scan(bytes), (Files{{"002.NDX", record(0x00, 0x82, 2)}}));
        // Index files are appended to, so a file left here would show its old record again in the
        // next turn.
        std::filesystem::remove(at("002.NDX"));
    }
}

TEST_F(BuildIndexesTest, CountPastTheEndStillGetsItsEntries)
{
    // The second message claims 40 blocks but the file ends behind its header. The header is
    // complete, so its record, number 3, still goes to both files.
    const std::string bytes = packetHeader() + headerBlock("1", 3) + headerBlock("40", 3, ' ', "John Doe");
    EXPECT_EQ(scan(bytes), (Files{{"003.NDX", record(0x00, 0x82, 3) + record(0x40, 0x82, 3)},
                                  {"PERSONAL.NDX", record(0x40, 0x82, 3)}}));
}

TEST_F(BuildIndexesTest, HeaderInsideAnIncompleteLastBlockEndsTheScan)
{
    // The 127 bytes hold the whole count and conference fields; one missing byte of the block is
    // enough for the header to be passed over.
    const std::string bytes = packetHeader() + headerBlock("1", 3) + headerBlock("1", 3).substr(0, 127);
    EXPECT_EQ(scan(bytes), (Files{{"003.NDX", record(0x00, 0x82, 3)}}));
}

TEST_F(BuildIndexesTest, ConferenceBytesChooseTheFile)
{
    // The conference is the low byte plus 256 times the high byte, where a blank high byte counts
    // as 0. So 44 and 1 give 300, which names the file, while the record itself holds just the low
    // byte 44.
    const std::string bytes = packetHeader() + headerBlock("1", 7, ' ') + headerBlock("1", 7, 0)
                              + headerBlock("1", 44, 1) + headerBlock("1", 9, ' ');
    EXPECT_EQ(scan(bytes), (Files{{"007.NDX", record(0x00, 0x82, 7) + record(0x40, 0x82, 7)},
                                  {"300.NDX", record(0x00, 0x83, 44)},
                                  {"009.NDX", record(0x20, 0x83, 9)}}));
}

TEST_F(BuildIndexesTest, RecipientMatchesThePersonalNameIgnoringLetterCaseOnly)
{
    std::string zeroPadded = headerBlock("1", 1, ' ', "JOHN DOE");
    // The recipient starts at offset 21, so this turns the 17 blanks behind the eight characters
    // of the name into zero bytes. That header must not match: its number 3 is expected in 001.NDX
    // but not in PERSONAL.NDX.
    std::fill(zeroPadded.begin() + 21 + 8, zeroPadded.begin() + 21 + 25, '\0');
    const std::string bytes = packetHeader() + headerBlock("1", 1, ' ', "john Doe") + zeroPadded
                              + headerBlock("1", 2, ' ', "JOHN DOES") + headerBlock("1", 1, ' ', "JOHN DOE");
    const Files files = scan(bytes);
    EXPECT_EQ(files.at("PERSONAL.NDX"), record(0x00, 0x82, 1) + record(0x20, 0x83, 1));
    EXPECT_EQ(files.at("001.NDX"), record(0x00, 0x82, 1) + record(0x40, 0x82, 1) + record(0x20, 0x83, 1));
}

TEST_F(BuildIndexesTest, NoPersonalNameMakesNoPersonalIndex)
{
    settings::programSettings.personalName = "";
    // The first recipient is all blanks, which an empty name filled with blanks would match; no
    // PERSONAL.NDX may come of it.
    const std::string bytes = packetHeader() + headerBlock("1", 1, ' ', "") + headerBlock("1", 1, ' ', "JOHN DOE");
    EXPECT_EQ(scan(bytes), (Files{{"001.NDX", record(0x00, 0x82, 1) + record(0x40, 0x82, 1)}}));
}

TEST_F(BuildIndexesTest, PendingFailureIsLeftForTheIndexWriterToReport)
{
    // Without a message there is no record to write, so nothing checks the status and the failure
    // is still pending when the scan returns.
    openMessageFile(messageFile, "MESSAGES.DAT", packetHeader());
    platform::ioStatus = platform::errorAccessDenied;
    portable::StandardOutputCapture capture;
    capture.begin();
    ndx::buildIndexes(messageFile);
    EXPECT_EQ(capture.end(), progressLine);
    EXPECT_EQ(platform::ioStatus, platform::errorAccessDenied);

    platform::ioStatus = 0;
    openMessageFile(messageFile, "MESSAGES.DAT", packetHeader() + headerBlock("1"));
    // Set only after the file is open, because openMessageFile checks the status itself. With one
    // message to index, the writer meets the failure and ends the program after the progress line.
    platform::ioStatus = platform::errorAccessDenied;
    expectRuntimeError([&] { ndx::buildIndexes(messageFile); }, platform::errorAccessDenied, "0041:0001",
                       progressLine);
}

// Messages of the given block counts, in conferences 1 to 3 by turn, every third one for JOHN
// DOE; hands back the bytes and fills in the index files they must give.
std::string messagesOf(const std::vector<int>& counts, Files& expected)
{
    std::string bytes = packetHeader();
    std::int32_t blockIndex = 1;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto conference = static_cast<unsigned char>(1 + i % 3);
        const bool personal = i % 3 == 2;
        bytes += headerBlock(std::to_string(counts[i]), conference, ' ', personal ? "John Doe" : "ALL");
        // The count includes the header block, so a message of count 1 gets no text block.
        for (int j = 1; j < counts[i]; ++j)
            bytes += textBlock();
        // blockIndex counts the packet header as block 0, and the record number is one higher. For
        // counts 2 and 508 the headers stand at blocks 1 and 3, giving the numbers 2 and 4.
        const std::array<unsigned char, 4> number = ndx::encodeMsbin(blockIndex + 1);
        const std::string entry = std::string(number.begin(), number.end()) + static_cast<char>(conference);
        expected["00" + std::to_string(conference) + ".NDX"] += entry;
        // Every personal message is in conference 3, and its record goes into both files with the
        // same bytes.
        if (personal)
            expected["PERSONAL.NDX"] += entry;
        blockIndex += counts[i];
    }
    return bytes;
}

// The file is read in pieces of 511 blocks: headers on either side of a piece's end, a message
// longer than a piece, one that ends where a piece does, and a last header alone in its piece.
TEST_F(BuildIndexesTest, HeadersAreFoundAcrossTheFilesPieces)
{
    Files expected;
    // These counts put the headers at blocks 1, 3, 511, 512, 513, 1213, 1216, 2416 and 2927. The
    // messages of 700 and 1200 blocks are longer than a piece, and the one at 2416 fills exactly
    // 511 blocks, up to the last header.
    const std::vector<int> counts = {2, 508, 1, 1, 700, 3, 1200, 511, 1};
    const std::string bytes = messagesOf(counts, expected);
    EXPECT_EQ(scan(bytes), expected);
    // Messages are counted, not records: the three personal ones have two records each but count
    // once.
    EXPECT_EQ(ndx::lettersIndexed(), counts.size());
}

// More records than are gathered before they are written: every file, PERSONAL.NDX too, holds
// them all in the order of the file.
TEST_F(BuildIndexesTest, RecordsWrittenAfterEachGatheringStayInFileOrder)
{
    Files expected;
    // One message for each record that can be gathered; the second records of the personal ones
    // take the total over that number, so at least one write must happen in mid-scan.
    std::vector<int> counts(ndx::gatheredRecordsMost, 1);
    // One longer message moves all later headers by a block, so record numbers can't be had from
    // the message's position alone: message 10000 gets number 10002 and message 10001 gets 10004.
    counts[10000] = 2;
    const std::string bytes = messagesOf(counts, expected);
    EXPECT_EQ(scan(bytes), expected);
    EXPECT_EQ(ndx::lettersIndexed(), counts.size());
}

} // namespace
