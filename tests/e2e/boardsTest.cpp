// tests/e2e/boardsTest.cpp
// Whole runs over packets of several boards: every board's conferences kept apart, and the map
// that sends each one back to its board.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/referenceExtras.h"
#include "tests/referenceNumber.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace e2e {
namespace {

// The packets lie beside the source tree, not in it, so a caller has to check that they exist and
// skip its test when they do not.
fs::path realPacket(const std::string& relative)
{
    return sourceDir() / ".." / "shared" / "real-packets" / relative;
}

// CONTROL.DAT with line 5's BBS ID (after the comma) replaced, or the comma and ID dropped.
std::string withBoardId(const std::string& control, const std::string& id)
{
    std::size_t at = 0;
    for (int line = 1; line < 5; ++line)
        at = control.find('\n', at) + 1;
    const std::size_t comma = control.find(',', at);
    const std::size_t end = control.find('\r', at);
    // The tail starts at the carriage return, so the line end survives. "00000,ALPHA" becomes
    // "00000,BETA" for the ID BETA, and "00000" for an empty ID.
    return control.substr(0, id.empty() ? comma : comma + 1) + id + control.substr(end);
}

// Where a merged conference number leads: the board's ID and the number the conference has on that
// board.
struct MapLine {
    std::string id;
    std::uint16_t own;
};

// ZORVAK.MAP read as a user would: conference number -> board and own number.
std::map<std::uint16_t, MapLine> readMap(const std::string& map)
{
    std::map<std::uint16_t, MapLine> conferences;
    std::istringstream lines(map);
    std::string word;
    // Words are split at white space, so a BOARD line has to hold three of them; a board without a
    // control name shows "-" there. "CONF 2 BETA 0" gives entry 2 with BETA and 0.
    while (lines >> word) {
        if (word == "BOARD") {
            std::string id, control;
            lines >> id >> control;
        } else {
            EXPECT_EQ(word, "CONF");
            unsigned number = 0, own = 0;
            std::string id;
            lines >> number >> id >> own;
            // A merged number may stand for one conference only. Without this check the assignment
            // below would silently replace the earlier entry.
            EXPECT_EQ(conferences.count(static_cast<std::uint16_t>(number)), 0u) << number << " twice";
            conferences[static_cast<std::uint16_t>(number)] = {id, static_cast<std::uint16_t>(own)};
        }
    }
    return conferences;
}

// Every message of a source, with its board, as the merge appends them.
struct SourceMessage {
    std::string id;
    std::string blocks;
};

// Lists the messages source by source in the order given, which has to be the order on the command
// line, since the caller compares them with the merged file by position.
std::vector<SourceMessage> sourceMessages(const std::vector<fs::path>& sources)
{
    std::vector<SourceMessage> all;
    for (const fs::path& source : sources) {
        const std::string id = reference::boardId(zipEntry(source, "CONTROL.DAT"));
        const std::string messages = zipEntry(source, "MESSAGES.DAT");
        const std::int32_t blocks = walkedBlocks(messages);
        // Block 0 is the file's own header, so messages start at 1. A message's count includes its
        // header block: with three blocks each, headers stand at 1, 4, 7. The walk stops at a
        // count that is not positive, so within the walked blocks each step moves forward.
        for (std::size_t block = 1; block <= static_cast<std::size_t>(blocks);) {
            const auto count = static_cast<std::size_t>(headerBlockCount(messages, block));
            all.push_back({id, messages.substr(block * 128, count * 128)});
            block += count;
        }
    }
    return all;
}

// Each merged message, mapped back through ZORVAK.MAP, is its source's message in its own board's
// conference, every other byte as it was; every index record stands at a header of its file's
// conference.
void expectEveryMessageOnItsBoard(const fs::path& packet, const std::vector<fs::path>& sources)
{
    const std::map<std::string, std::string> made = zipEntries(packet);
    // at() throws when the entry is absent, so this check is for merges of several boards; a merge
    // that counts as one board has no ZORVAK.MAP.
    const std::map<std::uint16_t, MapLine> map = readMap(made.at("ZORVAK.MAP"));
    const std::string& merged = made.at("MESSAGES.DAT");
    const std::vector<SourceMessage> expected = sourceMessages(sources);
    std::map<std::uint16_t, std::set<std::string>> headersOf;   // conference -> block numbers as stored
    std::size_t block = 1;
    for (const SourceMessage& source : expected) {
        // The message's header block has to lie wholly inside the merged file before it is read;
        // ASSERT leaves the function here instead of reading past the end.
        ASSERT_LE((block + 1) * 128, merged.size());
        const std::string got = merged.substr(block * 128, source.blocks.size());
        const std::uint16_t number = headerConference(merged, block);
        ASSERT_EQ(map.count(number), 1u) << "conference " << number << " at block " << block << " is not mapped";
        EXPECT_EQ(map.at(number).id, source.id) << "block " << block;
        // source.blocks holds this one message, so its header is block 0 there, wherever it stood
        // in its packet.
        EXPECT_EQ(map.at(number).own, headerConference(source.blocks, 0)) << "block " << block;
        std::string unchanged = got;
        // Bytes 123 and 124 of the header hold the conference number, the one thing the merge may
        // change. With the source's two bytes put back, the message has to match byte for byte.
        unchanged.replace(123, 2, source.blocks.substr(123, 2));
        EXPECT_TRUE(unchanged == source.blocks) << "block " << block << " changed beyond its conference";
        // Index records count blocks from one, so a header at block 1 here is stored as 2.
        headersOf[number].insert(reference::msbin(static_cast<std::int32_t>(block) + 1));
        block += source.blocks.size() / 128;
    }
    // After the last message `block` is the number of blocks that should exist, file header
    // included, so nothing may follow.
    EXPECT_EQ(merged.size(), block * 128);
    for (const auto& [name, records] : made) {
        // PERSONAL.NDX has no number in its name, so stoul would throw on it. The size test keeps
        // the substr start from wrapping below zero.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".NDX" || name == "PERSONAL.NDX")
            continue;
        // stoul stops at the dot, so "1001.NDX" gives 1001.
        const auto number = static_cast<std::uint16_t>(std::stoul(name));
        // Records are five bytes, of which the first four, the block number, are compared. A file
        // for a conference without messages finds an empty set here, so any record in it fails.
        for (std::size_t at = 0; at + 5 <= records.size(); at += 5)
            EXPECT_EQ(headersOf[number].count(records.substr(at, 4)), 1u) << name << " record " << at / 5;
    }
}

TEST(BoardsRunTest, FourRealBoardsKeepTheirConferencesApart)
{
    Scratch scratch;
    const std::vector<std::string> real = {"synchronet-hispamsx/HISPAMSX.qwk", "vision3-personal/VISION3.QWK",
                                           "vision3-testbbs/TESTBBS.QWK"};
    for (const std::string& relative : real)
        if (!fs::exists(realPacket(relative)))
            GTEST_SKIP() << "the real packets are not there";
    for (const std::string& relative : real)
        fs::copy_file(realPacket(relative), scratch / realPacket(relative).filename());
    // A second Synchronet board: the same numbering (mail 0, 1001, ..., 4017), another BBS ID and
    // control name.
    std::map<std::string, std::string> other = zipEntries(scratch / "HISPAMSX.qwk");
    other["CONTROL.DAT"] = withBoardId(other["CONTROL.DAT"], "OTHERSX");
    const std::size_t control = other["DOOR.ID"].find("CONTROLNAME = SBBS");
    ASSERT_NE(control, std::string::npos);
    // 18 is the length of "CONTROLNAME = SBBS", so only that text is replaced and the rest of
    // DOOR.ID stays.
    other["DOOR.ID"].replace(control, 18, "CONTROLNAME = OSBBS");
    writeZip(scratch / "OTHERSX.QWK", other);

    const std::vector<fs::path> sources = {scratch / "HISPAMSX.qwk", scratch / "OTHERSX.QWK", scratch / "VISION3.QWK",
                                           scratch / "TESTBBS.QWK"};
    // expectMerge has to come first, as it runs the merge that makes the NEW.qwk read below.
    expectMerge(scratch, {"NEW", "HISPAMSX.qwk", "OTHERSX.QWK", "VISION3.QWK", "TESTBBS.QWK"}, sources);
    expectEveryMessageOnItsBoard(scratch / "NEW.qwk", sources);

    // Worked out by hand: OTHERSX's conferences all clash, so they take 1, 2, ... (HISPAMSX lists
    // none below 1001 but 0); ViSiON/3's 0 and 1 and TESTBBS's come after them.
    const std::string map = zipEntry(scratch / "NEW.qwk", "ZORVAK.MAP");
    // The first 50 characters are 21 for the board line, 19 for conference 0 and 10 for the start
    // of the next line. They show that the first board keeps its own numbers.
    EXPECT_EQ(map.substr(0, 50), "BOARD HISPAMSX SBBS\r\nCONF 0 HISPAMSX 0\r\nCONF 1001 ");
    EXPECT_NE(map.find("BOARD OTHERSX OSBBS\r\nCONF 1 OTHERSX 0\r\nCONF 2 OTHERSX 1001\r\n"), std::string::npos);
    // OTHERSX fills the numbers up to 72, so the next boards go on at 73 and 75 although their own
    // numbers are 0 and 1.
    EXPECT_NE(map.find("BOARD VISION3 VISION3\r\nCONF 73 VISION3 0\r\nCONF 74 VISION3 1\r\n"
                       "BOARD TESTBBS TESTBBS\r\nCONF 75 TESTBBS 0\r\nCONF 76 TESTBBS 1\r\n"),
              std::string::npos);
    const std::string made = zipEntry(scratch / "NEW.qwk", "CONTROL.DAT");
    EXPECT_EQ(made.substr(0, 100).find("00000,ZORVAK\r\n"), made.substr(0, 100).find("00000,"));
    // TESTBBS lists 1 before 0; the merged list goes by own number.
    EXPECT_NE(made.find("\r\n75\r\nTESTBBS: Private Mail\r\n76\r\nTESTBBS: General Discussion\r\n"), std::string::npos);
}

// Here only the BBS ID differs between the two packets, so the ID alone has to be enough to keep
// the boards apart.
TEST(BoardsRunTest, TwoSynchronetBoardsCarryTheirHeadersVotesAndAreasRenumbered)
{
    Scratch scratch;
    const fs::path original = realPacket("synchronet-hispamsx/HISPAMSX.qwk");
    if (!fs::exists(original))
        GTEST_SKIP() << original << " is not there";
    fs::copy_file(original, scratch / "HISPAMSX.qwk");
    std::map<std::string, std::string> other = zipEntries(scratch / "HISPAMSX.qwk");
    other["CONTROL.DAT"] = withBoardId(other["CONTROL.DAT"], "OTHERSX");
    writeZip(scratch / "OTHERSX.QWK", other);

    const std::vector<fs::path> sources = {scratch / "HISPAMSX.qwk", scratch / "OTHERSX.QWK"};
    expectMerge(scratch, {"NEW", "HISPAMSX.qwk", "OTHERSX.QWK"}, sources);
    expectEveryMessageOnItsBoard(scratch / "NEW.qwk", sources);
    // The last packet's TOREADER.EXT speaks of OTHERSX's areas: 1001 is 2 now.
    const std::string areas = zipEntry(scratch / "NEW.qwk", "TOREADER.EXT");
    EXPECT_NE(areas.find("\r\nAREA 2 aOwFRLH\r\n"), std::string::npos);
    EXPECT_EQ(areas.find("AREA 1001 "), std::string::npos);
    // Each board's letters in 4001 (837 of them): HISPAMSX's keep it, OTHERSX's moved.
    const std::string headers = zipEntry(scratch / "NEW.qwk", "HEADERS.DAT");
    std::size_t kept = 0;
    // The newlines on both sides make the match a whole line, so a longer number that starts with
    // 4001 is not counted.
    for (std::size_t at = headers.find("\nConference: 4001\n"); at != std::string::npos;
         at = headers.find("\nConference: 4001\n", at + 1))
        ++kept;
    // Both packets hold the same letters, so headers left without renumbering would give 2 * 837 =
    // 1674.
    EXPECT_EQ(kept, 837u);
}

TEST(BoardsRunTest, TheSampleBoardsAsWorkedOutByHand)
{
    Scratch scratch;
    std::vector<fs::path> sources;
    std::vector<std::string> params = {"NEW"};
    // The order decides the numbering: ALPHA comes first and keeps 0, 1 and 300, so BETA's 0 and 1
    // have to move to 2 and 3.
    for (const char* name : {"ALPHA.QWK", "BETA.QWK", "GAMMA.QWK"}) {
        fs::copy_file(sourceDir() / "examples" / name, scratch / name);
        sources.push_back(scratch / name);
        params.push_back(name);
    }
    expectMerge(scratch, params, sources);
    expectEveryMessageOnItsBoard(scratch / "NEW.qwk", sources);
    // GAMMA keeps 7 and 1000, which nobody took; its 0, 1 and 300 take the lowest numbers free
    // that it does not use itself: 4, 5, 6.
    EXPECT_EQ(zipEntry(scratch / "NEW.qwk", "ZORVAK.MAP"),
              "BOARD ALPHA -\r\nCONF 0 ALPHA 0\r\nCONF 1 ALPHA 1\r\nCONF 300 ALPHA 300\r\n"
              "BOARD BETA -\r\nCONF 2 BETA 0\r\nCONF 3 BETA 1\r\n"
              "BOARD GAMMA -\r\nCONF 4 GAMMA 0\r\nCONF 5 GAMMA 1\r\nCONF 7 GAMMA 7\r\nCONF 6 GAMMA 300\r\nCONF 1000 GAMMA 1000\r\n");
    const std::string control = zipEntry(scratch / "NEW.qwk", "CONTROL.DAT");
    EXPECT_EQ(control.substr(control.find("00000,")),
              "00000,ZORVAK\r\n01-15-1994,12:00:00\r\nDEMO USER\r\n\r\n0\r\n10\r\n9\r\n"
              "0\r\nALPHA: Conference 0\r\n1\r\nALPHA: Conference 1\r\n300\r\nALPHA: Conference 300\r\n"
              "2\r\nBETA: Conference 0\r\n3\r\nBETA: Conference 1\r\n"
              "4\r\nGAMMA: Conference 0\r\n5\r\nGAMMA: Conference 1\r\n7\r\nGAMMA: Conference 7\r\n"
              "6\r\nGAMMA: Conference 300\r\n1000\r\nGAMMA: Conference 1000\r\n"
              "HELLO\r\nNEWS\r\nGOODBYE\r\n");
}

TEST(BoardsRunTest, OneBoardMergesAsBeforeAndAPacketWithoutAnIdIsTheFirstBoards)
{
    // mapped tells whether the packets count as several boards, in which case the new packet has
    // to hold a ZORVAK.MAP.
    struct Case {
        const char* what;
        std::vector<std::string> ids;   // per packet; "" for a CONTROL.DAT without one
        bool mapped;
    };
    // IDs that differ only in case are one board. A packet without an ID joins the first board
    // that has one: with "" and "BETA" that leaves BETA alone and no map, while "ALPHA", "" and
    // "BETA" are still two boards.
    const Case cases[] = {
        {"two packets of one board", {"ALPHA", "ALPHA"}, false},
        {"one board in other cases", {"alpha", "ALPHA", "Alpha"}, false},
        {"a packet without an ID first", {"", "BETA"}, false},
        {"a packet without an ID between two boards", {"ALPHA", "", "BETA"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::vector<fs::path> sources;
        std::vector<std::string> params = {"NEW"};
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const fs::path path = scratch / ("P" + std::to_string(i) + ".QWK");
            // The ID given here is only a start, replaced or dropped below for each packet. The
            // seed differs from packet to packet, 7, 8 and so on.
            makePacket(path, {"--board", "BOARD", "--messages", "4", "--conferences", "3", "--seed", std::to_string(i + 7)});
            std::map<std::string, std::string> entries = zipEntries(path);
            for (auto& [name, data] : entries)
                if (name == "CONTROL.DAT")
                    data = withBoardId(data, c.ids[i]);
            writeZip(path, entries);
            sources.push_back(path);
            params.push_back(path.filename().string());
        }
        const std::string merged = expectMerge(scratch, params, sources);
        EXPECT_EQ(zipEntries(scratch / "NEW.qwk").count("ZORVAK.MAP"), c.mapped ? 1u : 0u);
        // With one board no conference is renumbered, so the merged file has to equal the sources'
        // messages simply joined. With two boards the conference bytes may differ, so this
        // comparison is left out.
        if (!c.mapped) {
            std::vector<std::string> messages;
            for (const fs::path& source : sources)
                messages.push_back(zipEntry(source, "MESSAGES.DAT"));
            EXPECT_TRUE(sameBytes(merged, mergedMessages(messages)));
        }
    }
}

} // namespace
} // namespace e2e
