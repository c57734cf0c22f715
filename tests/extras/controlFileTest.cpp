// tests/extras/controlFileTest.cpp
// CONTROL.DAT: the board's ID, the conference list, and the list completed for a merged packet.
#include "extras/controlFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ten lines before the count, as boards write them; `id` on line 5.
std::string head(const std::string& id, const std::string& end = "\r\n")
{
    return "My BBS" + end + "Town" + end + "555" + end + "Sysop" + end + "0000," + id + end + "01-01-2026,00:00" + end +
           "USER" + end + end + "0" + end + "0" + end;
}

TEST(ControlFileTest, ReadsBoardIdAndConferenceList)
{
    // The count is one less than the number of conferences: 1 is followed by two pairs of number
    // and name, and HELLO behind them is no part of the list. The ID and the number 7 stand
    // between blanks to show that both are read without them; the ID also comes back in capitals.
    const extras::ControlList list =
        extras::readControl(head(" hispamsx ") + "1\r\n 7 \r\nSeven\r\n2001\r\nMail list\r\nHELLO\r\n");
    EXPECT_TRUE(list.readable);
    EXPECT_EQ(list.boardId, "HISPAMSX");
    EXPECT_EQ(list.userName, "USER");
    ASSERT_EQ(list.conferences.size(), 2u);
    EXPECT_EQ(list.conferences[0].number, 7);
    EXPECT_EQ(list.conferences[0].nameLine, "Seven");
    EXPECT_EQ(list.conferences[1].number, 2001);
    EXPECT_EQ(list.conferences[1].nameLine, "Mail list");
}

TEST(ControlFileTest, WhatIsNoConferenceListIsCarriedUnchanged)
{
    struct Case {
        const char* what;
        std::string control;
    };
    // A count of 2 promises three pairs, but two follow. 65536 is one more than a 16-bit
    // conference number can hold. The Ctrl-Z literal is split in two because the hex escape would
    // otherwise run on into the digit 0 behind it.
    const std::vector<Case> cases = {
        {"count line not a number", head("B") + "x1\r\n0\r\nMain\r\n"},
        {"negative count", head("B") + "-1\r\n"},
        {"fewer lines than the count claims", head("B") + "2\r\n0\r\nMain\r\n1\r\nOne\r\n"},
        {"conference number over 65535", head("B") + "0\r\n65536\r\nBig\r\n"},
        {"conference number not a number", head("B") + "0\r\nzero\r\nMain\r\n"},
        {"ten lines only", head("B")},
        {"empty", ""},
        {"list behind a Ctrl-Z", head("B") + "\x1A" "0\r\n0\r\nMain\r\n"},
        {"larger than the limit", head("B") + "0\r\n0\r\nMain\r\n" + std::string(extras::controlReadLimit, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(extras::readControl(c.control).readable);
        // Conference 5 is on none of these lists and has a name to offer, so a completed list
        // would differ from its input; equal bytes show that nothing was added.
        EXPECT_EQ(extras::completeControl(c.control, {{5, "Five"}}, {5}), c.control);
    }
    EXPECT_EQ(extras::readControl(head("B") + "x\r\n").boardId, "B");
    EXPECT_EQ(extras::readControl("1\r\n2\r\n3\r\n4\r\nno comma\r\n").boardId, "");
    // Line 7, whom the packet was made for, whether or not a list follows.
    EXPECT_EQ(extras::readControl(head("B") + "x\r\n").userName, "USER");
    // Unlike the board ID, the user name keeps its blanks.
    EXPECT_EQ(extras::readControl("1\n2\n3\n4\n5\n6\n Mary Major \n").userName, " Mary Major ");
    EXPECT_EQ(extras::readControl("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n").userName, "");
}

// Of a number that one list gives twice, its later line names it, as reading the list in order
// ends with; a later list's names replace an earlier one's, whatever the lists' order.
TEST(ControlFileTest, NumberListedTwiceTakesItsLaterName)
{
    extras::ConferenceNames earlier;
    extras::takeNames(earlier, extras::readControl(head("A") + "3\r\n9\r\nNine\r\n7\r\nFirst\r\n5\r\nFive\r\n"
                                                               "7\r\nSecond\r\n"));
    extras::takeNames(earlier, extras::readControl(head("B") + "1\r\n8\r\nEight\r\n5\r\nFIVE\r\n"));

    // One listed conference and four added ones make five, so the count becomes 4. Number 5 takes
    // FIVE from the second list and 7 takes Second from further down the first.
    EXPECT_EQ(extras::completeControl(head("V") + "0\r\n1\r\nGeneral\r\n", earlier, {5, 7, 8, 9}),
              head("V") + "4\r\n1\r\nGeneral\r\n5\r\nFIVE\r\n7\r\nSecond\r\n8\r\nEight\r\n9\r\nNine\r\n");
}

TEST(ControlFileTest, MissingConferencesFollowTheLastListedOneWithTheirLatestNames)
{
    extras::ConferenceNames earlier;
    extras::takeNames(earlier, extras::readControl(head("A") + "1\r\n4001\r\nOld name\r\n2001\r\nMail\r\n"));
    extras::takeNames(earlier, extras::readControl(head("B") + "0\r\n4001\r\nDOVE General\r\n"));
    // The count x makes this list unreadable, so its name for 4002 must not be taken; the
    // completed list below names 4002 by its number instead.
    extras::takeNames(earlier, extras::readControl(head("C") + "x\r\n4002\r\nUnread\r\n"));

    struct Case {
        const char* what;
        std::string last;
        // The numbers the finished list must contain. Names known from earlier lists do not add a
        // conference by themselves: with 0 and 1 here, 2001 and 4001 stay out.
        std::vector<std::uint16_t> indexed;
        std::string expected;
    };
    // Added pairs use the file's own line ends. Where the last name has none, it gains one before
    // the first added pair, and the last added name is left without, so the file still ends as it
    // did.
    const std::vector<Case> cases = {
        {"every one listed", head("V") + "1\r\n0\r\nEmail\r\n1\r\nGeneral\r\nHELLO\r\n", {0, 1},
         head("V") + "1\r\n0\r\nEmail\r\n1\r\nGeneral\r\nHELLO\r\n"},
        {"added in ascending order behind the list, names from the latest earlier list, else the number",
         head("V") + "1\r\n0\r\nEmail\r\n1\r\nGeneral\r\nHELLO\r\nNEWS\r\n", {1, 2001, 4001, 4002},
         head("V") + "4\r\n0\r\nEmail\r\n1\r\nGeneral\r\n2001\r\nMail\r\n4001\r\nDOVE General\r\n4002\r\n4002\r\n"
                     "HELLO\r\nNEWS\r\n"},
        {"LF line ends", head("V", "\n") + "0\n1\nGeneral\nHELLO\n", {1, 2001},
         head("V", "\n") + "1\n1\nGeneral\n2001\nMail\nHELLO\n"},
        {"last name line without a line end", head("V") + "0\r\n1\r\nGeneral", {2001},
         head("V") + "1\r\n1\r\nGeneral\r\n2001\r\nMail"},
        {"a Ctrl-Z behind the list stays behind it", head("V") + "0\r\n1\r\nGeneral\x1A", {2001},
         head("V") + "1\r\n1\r\nGeneral\r\n2001\r\nMail\x1A"},
        {"count with blanks and leading zeros", head("V") + " 00 \r\n1\r\nGeneral\r\n", {2001},
         head("V") + "1\r\n1\r\nGeneral\r\n2001\r\nMail\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extras::completeControl(c.last, earlier, c.indexed), c.expected);
    }
}

} // namespace
