// tests/index/indexRecordTest.cpp
// MSBIN numbers, index file names and index records gathered and appended to their files.
#include "index/indexRecord.h"

#include "platform/ioStatus.h"

#include "tests/messages/messageFileBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// The first three bytes hold the mantissa, lowest byte first, with the sign in the top bit of the
// third; the fourth is the exponent, 0x81 for 1. The leading mantissa bit is implied. So 6, binary
// 110, has exponent 0x83 and 0x40 for its second bit, and -6 turns 0x40 into 0xC0.
TEST(EncodeMsbinTest, GivesTheMicrosoftSingleWithLowBitsCut)
{
    struct Case {
        std::int32_t value;
        std::array<unsigned char, 4> bytes;
    };
    // From 2^24 on, the 24 mantissa bits no longer hold every integer, and the excess is cut, not
    // rounded. At 2^25 the step is 4: adding 3 changes nothing and adding 6 gives one step, where
    // rounding would give more. The largest value would likewise round up to 2^31. The smallest
    // has a magnitude that does not fit in 32 signed bits, so it cannot simply be negated first.
    const std::vector<Case> cases = {
        {0, {0x00, 0x00, 0x00, 0x00}},
        {1, {0x00, 0x00, 0x00, 0x81}},
        {-1, {0x00, 0x00, 0x80, 0x81}},
        {2, {0x00, 0x00, 0x00, 0x82}},
        {3, {0x00, 0x00, 0x40, 0x82}},
        {6, {0x00, 0x00, 0x40, 0x83}},
        {-6, {0x00, 0x00, 0xC0, 0x83}},
        {1000, {0x00, 0x00, 0x7A, 0x8A}},
        {65535, {0x00, 0xFF, 0x7F, 0x90}},
        {(1 << 24) - 1, {0xFF, 0xFF, 0x7F, 0x98}},
        {(1 << 24) + 1, {0x00, 0x00, 0x00, 0x99}},
        {(1 << 25) + 3, {0x00, 0x00, 0x00, 0x9A}},
        {(1 << 25) + 6, {0x01, 0x00, 0x00, 0x9A}},
        {std::numeric_limits<std::int32_t>::max(), {0xFF, 0xFF, 0x7F, 0x9F}},
        {std::numeric_limits<std::int32_t>::min(), {0x00, 0x00, 0x80, 0xA0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ndx::encodeMsbin(c.value), c.bytes) << "value " << c.value;
}

TEST(IndexFileNameTest, HasAtLeastThreeDigitsOrIsPersonal)
{
    // Three digits are a minimum width, not a limit: longer numbers are written in full.
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {
        {0, "000.NDX"},     {7, "007.NDX"},       {999, "999.NDX"},     {1000, "1000.NDX"},
        {9999, "9999.NDX"}, {10000, "10000.NDX"}, {65535, "65535.NDX"},
    };
    for (const auto& [conference, name] : cases)
        EXPECT_EQ(ndx::indexFileName(conference, false).str(), name);
    // The personal flag alone decides the name; the conference number then has no part in it.
    EXPECT_EQ(ndx::indexFileName(7, true).str(), "PERSONAL.NDX");
}

std::string bytes(std::initializer_list<unsigned char> values)
{
    // Built from a range, so zero bytes inside a record do not end the string.
    return std::string(values.begin(), values.end());
}

// One record gathered and written on its own, as every record once was.
void appendIndexEntry(const text::ScratchText& directory, std::uint16_t conference, std::int32_t blockIndex,
                      bool personal)
{
    ndx::IndexRecords records;
    ndx::startIndexRecords(records, directory);
    ndx::gatherIndexRecord(records, conference, blockIndex, personal);
    ndx::writeIndexRecords(records);
}

class AppendIndexEntryTest : public ScratchFileTest {};

TEST_F(AppendIndexEntryTest, CreatesTheFileAndAppendsBehindEachRecord)
{
    appendIndexEntry(named(root), 0, 1, false);
    EXPECT_EQ(readFile("000.NDX"), bytes({0x00, 0x00, 0x00, 0x82, 0x00}));
    appendIndexEntry(named(root), 0, 6, false);
    EXPECT_EQ(readFile("000.NDX"), bytes({0x00, 0x00, 0x00, 0x82, 0x00, 0x00, 0x00, 0x60, 0x83, 0x00}));

    appendIndexEntry(named(root), 300, 3, false);
    EXPECT_EQ(readFile("300.NDX"), bytes({0x00, 0x00, 0x00, 0x83, 44}));

    appendIndexEntry(named(root), 7, 5, true);
    EXPECT_EQ(readFile("PERSONAL.NDX"), bytes({0x00, 0x00, 0x40, 0x83, 0x07}));
    EXPECT_EQ(platform::ioStatus, 0);
}

TEST_F(AppendIndexEntryTest, ExistingFileIsAppendedToEvenInAnotherCase)
{
    writeFile("005.ndx", "ABCDE");
    appendIndexEntry(named(root), 5, 1, false);
    EXPECT_EQ(readFile("005.ndx"), "ABCDE" + bytes({0x00, 0x00, 0x00, 0x82, 0x05}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"005.ndx"});
}

TEST_F(AppendIndexEntryTest, IncompleteLastRecordIsOverwritten)
{
    writeFile("PERSONAL.NDX", "ABCDEFG");
    appendIndexEntry(named(root), 1, 1, true);
    EXPECT_EQ(readFile("PERSONAL.NDX"), "ABCDE" + bytes({0x00, 0x00, 0x00, 0x82, 0x01}));
}

TEST_F(AppendIndexEntryTest, MissingDirectoryEndsTheProgramAtTheCreate)
{
    int code = 0;
    const std::string output = runToProgramEnd([&] { appendIndexEntry(named(root + "/missing"), 0, 1, false); }, code);
    // The host decides between file and path not found.
    EXPECT_TRUE(code == platform::errorFileNotFound || code == platform::errorPathNotFound) << code;
    EXPECT_EQ(output, runtimeErrorReport(static_cast<std::uint16_t>(code), "0041:0001"));
}

TEST_F(AppendIndexEntryTest, PendingFailureIsReportedByTheFirstCheck)
{
    platform::ioStatus = platform::errorAccessDenied;
    expectRuntimeError([&] { appendIndexEntry(named(root), 0, 1, false); }, platform::errorAccessDenied,
                       "0041:0001");
    // Behind an existing file too, and a pending "file not found" does not make it create anew.
    writeFile("001.NDX", "ABCDE");
    platform::ioStatus = platform::errorFileNotFound;
    expectRuntimeError([&] { appendIndexEntry(named(root), 1, 1, false); }, platform::errorFileNotFound,
                       "0041:0001");
    EXPECT_EQ(readFile("001.NDX"), "ABCDE");
}

TEST_F(AppendIndexEntryTest, EntryThatIsNoFileEndsTheProgramAtTheOpen)
{
    std::filesystem::create_directory(at("007.ndx"));
    expectRuntimeError([&] { appendIndexEntry(named(root), 7, 1, false); }, platform::errorAccessDenied,
                       "0041:0001");
    writeFile("plain", "x");
    int code = 0;
    const std::string output =
        runToProgramEnd([&] { appendIndexEntry(named(root + "/plain"), 0, 1, false); }, code);
    EXPECT_EQ(code, platform::errorPathNotFound);
    EXPECT_EQ(output, runtimeErrorReport(platform::errorPathNotFound, "0041:0001"));
}

struct Gathered {
    std::uint16_t conference;
    std::int32_t blockIndex;
    bool personal;
};

class IndexRecordsTest : public ScratchFileTest {
protected:
    // The index files a directory holds, by name.
    static std::map<std::string, std::string> indexFiles(const std::string& directory)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            files[entry.path().filename().string()] = readFile(entry.path().string());
        return files;
    }

    // Gathers every record in turn, writing whenever `writeAt` are gathered and at the end, into
    // the subdirectory `name`; hands back its files.
    std::map<std::string, std::string> written(const std::string& name, const std::vector<Gathered>& gathered,
                                               std::uint32_t writeAt)
    {
        std::filesystem::create_directory(at(name));
        ndx::IndexRecords records;
        ndx::startIndexRecords(records, named(at(name)));
        records.writeAt = writeAt;
        for (const Gathered& g : gathered)
            ndx::gatherIndexRecord(records, g.conference, g.blockIndex, g.personal);
        ndx::writeIndexRecords(records);
        EXPECT_EQ(platform::ioStatus, 0);
        return indexFiles(at(name));
    }
};

TEST_F(IndexRecordsTest, WrittenInBulkTheFilesHoldWhatOneRecordAtATimeGave)
{
    // Conferences first met before and after a write, again after it, PERSONAL.NDX among them,
    // and a number whose file name has more digits.
    const std::vector<Gathered> gathered = {
        {1, 1, false},  {1, 1, true},   {7, 4, false},  {1, 9, false},  {300, 12, false}, {7, 13, false},
        {7, 13, true},  {2, 20, false}, {1, 21, false}, {12345, 22, false}, {2, 30, true}, {300, 31, false},
        {0, 40, false}, {7, 41, false},
    };
    const auto one = written("one", gathered, 1);
    EXPECT_EQ(one.size(), 7u);
    EXPECT_EQ(one.at("PERSONAL.NDX"), bytes({0x00, 0x00, 0x00, 0x82, 0x01, 0x00, 0x00, 0x60, 0x84, 0x07,
                                             0x00, 0x00, 0x78, 0x85, 0x02}));
    for (const std::uint32_t writeAt : {2u, 3u, 5u, ndx::gatheredRecordsMost}) {
        SCOPED_TRACE(writeAt);
        EXPECT_EQ(written("at" + std::to_string(writeAt), gathered, writeAt), one);
    }
}

// The files are taken in the order of their first record: one that cannot be opened ends the
// program behind the files met before it, which hold all their records, and before the others.
TEST_F(IndexRecordsTest, FilesAreWrittenInTheOrderOfTheirFirstRecord)
{
    std::filesystem::create_directory(at("002.NDX"));
    ndx::IndexRecords records;
    ndx::startIndexRecords(records, named(root));
    for (const Gathered& g : std::vector<Gathered>{{5, 1, false}, {2, 2, false}, {9, 3, false}, {5, 4, false}})
        ndx::gatherIndexRecord(records, g.conference, g.blockIndex, g.personal);
    expectRuntimeError([&] { ndx::writeIndexRecords(records); }, platform::errorAccessDenied, "0041:0001");
#ifndef _WIN32
    // What the dying child left; a Windows child runs the test anew in a scratch directory of its own.
    EXPECT_EQ(readFile("005.NDX"), bytes({0x00, 0x00, 0x00, 0x82, 0x05, 0x00, 0x00, 0x20, 0x83, 0x05}));
    EXPECT_FALSE(std::filesystem::exists(at("009.NDX")));
#endif
}

} // namespace
