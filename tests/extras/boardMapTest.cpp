// tests/extras/boardMapTest.cpp
// ZORVAK.MAP read back, the lines it refuses, the control name of a DOOR.ID, and the numbering.
#include "extras/boardMap.h"
#include "extras/boardNumbers.h"
#include "extras/controlFile.h"

#include <gtest/gtest.h>

namespace {

// Tests the board map helpers on strings and small structures in memory, with no files or programs
// run. A map ties each conference number of a merged packet to a board and to the number the
// conference had there; the tests write it, read it back and feed it broken lines. Others cover
// the control name and board id checks, how clashing numbers are given out, and how the last
// board's control text is rewritten from such a map.
TEST(BoardMapTest, AMapReadsBackAsItWasWritten)
{
    extras::BoardMap map;
    map.boards = {{"HISPAMSX", "SBBS"}, {"TESTBBS", "-"}, {"X", "CONTROL NAME"}};
    // Each entry holds the merged number, the index into boards and the board's own number: {2, 1,
    // 0} becomes "CONF 2 TESTBBS 0". 65535 is the highest number that can be read back.
    map.conferences = {{0, 0, 0}, {1001, 0, 1001}, {2, 1, 0}, {3, 1, 1}, {4, 2, 65535}};
    const std::string written = extras::writeBoardMap(map);
    EXPECT_EQ(written, "BOARD HISPAMSX SBBS\r\nCONF 0 HISPAMSX 0\r\nCONF 1001 HISPAMSX 1001\r\n"
                       "BOARD TESTBBS -\r\nCONF 2 TESTBBS 0\r\nCONF 3 TESTBBS 1\r\n"
                       "BOARD X CONTROL NAME\r\nCONF 4 X 65535\r\n");
    // The second text has LF line ends and no end on its last line; both must read as the same
    // map, and writing it again gives CRLF throughout.
    for (const std::string& bytes : {written, std::string("BOARD HISPAMSX SBBS\nCONF 0 HISPAMSX 0\nCONF 1001 HISPAMSX 1001\n"
                                                          "BOARD TESTBBS -\nCONF 2 TESTBBS 0\nCONF 3 TESTBBS 1\n"
                                                          "BOARD X CONTROL NAME\nCONF 4 X 65535")}) {
        extras::BoardMap read;
        std::string fault;
        ASSERT_TRUE(extras::readBoardMap(bytes, read, fault)) << fault;
        EXPECT_EQ(extras::writeBoardMap(read), written);
    }
}

TEST(BoardMapTest, LinesThatCannotBeReadAreNamed)
{
    // Lines count from 1, and the fault names the line that breaks a rule, not the earlier one it
    // clashes with. A merged number may occur once in the map, a board's own number once for that
    // board. 65536 is refused because it does not fit in 16 bits, and even an empty line is a
    // fault.
    const std::pair<const char*, const char*> cases[] = {
        {"BOARD A -\r\nCONF 1 B 1\r\n", "line 2 names board B, which no BOARD line before it names"},
        {"BOARD A -\r\nCONF 1 A 1\r\nCONF 1 A 2\r\n", "line 3 gives conference 1 again"},
        {"BOARD A -\r\nCONF 1 A 7\r\nCONF 2 A 7\r\n", "line 3 gives conference 7 of A again"},
        {"BOARD A -\r\nBOARD A X\r\n", "line 2 names board A again"},
        {"BOARD A\r\n", "line 1 is not a BOARD line"},
        {"BOARD A -\r\nCONF 65536 A 1\r\n", "line 2 is not a CONF line"},
        {"BOARD A -\r\nCONF 1 A 1 extra\r\n", "line 2 is not a CONF line"},
        {"BOARD A -\r\n\r\n", "line 2 is neither a BOARD nor a CONF line"},
    };
    for (const auto& [bytes, fault] : cases) {
        extras::BoardMap map;
        std::string said;
        EXPECT_FALSE(extras::readBoardMap(bytes, map, said)) << bytes;
        EXPECT_EQ(said, fault) << bytes;
    }
}

TEST(BoardMapTest, ControlNameAndPlainIds)
{
    // The key matches in either case, blanks around the value are dropped, and the first of two
    // CONTROLNAME lines wins.
    EXPECT_EQ(extras::controlNameOf("DOOR = x\r\ncontrolname=  SBBS \r\nCONTROLNAME = LATER\r\n"), "SBBS");
    // Text behind Ctrl-Z is ignored. The literal is split because C is a hex digit and would
    // otherwise be read as part of the \x1A escape.
    EXPECT_EQ(extras::controlNameOf("DOOR = x\r\n\x1A" "CONTROLNAME = AFTER\r\n"), "");
    EXPECT_EQ(extras::controlNameOf(""), "");
    EXPECT_TRUE(extras::isPlainBoardId("HISPAMSX"));
    EXPECT_TRUE(extras::isPlainBoardId("A-B_9"));
    // An id has at most eight characters, so "NINECHARS" with nine is refused, as are the empty id
    // and ones with a dot, slash, colon or blank.
    for (const char* id : {"", "NINECHARS", "../X", "A B", "A.B", "C:"})
        EXPECT_FALSE(extras::isPlainBoardId(id)) << id;
}

TEST(BoardNumbersTest, LaterBoardsKeepWhatIsFreeAndTakeTheLowestFreeNumbers)
{
    // The second board keeps 7 and 1000; its 0, 1 and 300 take 2, 3 and 4 (7 is its own).
    const std::vector<extras::MappedConference> numbered = extras::numberConferences({{0, 1, 300}, {0, 1, 7, 300, 1000}});
    // The result goes by board and then by own number, not by the new number, so 300 comes before
    // 2.
    const std::vector<std::tuple<std::uint16_t, std::size_t, std::uint16_t>> expected = {
        {0, 0, 0}, {1, 0, 1}, {300, 0, 300}, {2, 1, 0}, {3, 1, 1}, {7, 1, 7}, {4, 1, 300}, {1000, 1, 1000}};
    // Fatal, because the loop below indexes numbered up to the expected size.
    ASSERT_EQ(numbered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::make_tuple(numbered[i].number, numbered[i].board, numbered[i].ownNumber), expected[i]) << i;
}

} // namespace

namespace {

TEST(BoardsControlTest, TheLastListRewrittenForEveryBoard)
{
    extras::BoardMap map;
    map.boards = {{"ALPHA", "-"}, {"BETA", "-"}};
    map.conferences = {{0, 0, 0}, {9, 0, 9}, {1, 1, 0}, {2, 1, 9}};
    // One name table per board, in the order of boards. Each lacks one conference on purpose:
    // ALPHA has no name for 9 and BETA none for 0, so the number stands in, as in "ALPHA: 9".
    const std::vector<extras::ConferenceNames> names = {{{0, "Mail"}}, {{9, "Chat"}}};
    struct Case {
        const char* what;
        std::string last;
        std::string expected;
    };
    const Case cases[] = {
        {"LF line ends, a Ctrl-Z behind the closing lines",
         "Board\nTown\nPhone\nSysop\n123,BETA\ndate\nUSER\n\n0\n0\n0\n9\nChat\nHELLO\n\x1A",
         "Board\nTown\nPhone\nSysop\n123,ZORVAK\ndate\nUSER\n\n0\n0\n3\n0\nALPHA: Mail\n9\nALPHA: 9\n1\nBETA: 0\n2\nBETA: Chat\n"
         "HELLO\n\x1A"},
        {"line 5 without a comma, the list's last line without an end",
         "B\r\nT\r\nP\r\nS\r\nnoid\r\nd\r\nU\r\n\r\n0\r\n0\r\n0\r\n9\r\nChat",
         "B\r\nT\r\nP\r\nS\r\nnoid,ZORVAK\r\nd\r\nU\r\n\r\n0\r\n0\r\n3\r\n0\r\nALPHA: Mail\r\n9\r\nALPHA: 9\r\n1\r\nBETA: 0\r\n"
         "2\r\nBETA: Chat\r\n"},
        {"no conference list: carried as it is", "B\r\nT\r\n", "B\r\nT\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extras::boardsControl(c.last, map, names, "ZORVAK"), c.expected) << c.what;
}

} // namespace
