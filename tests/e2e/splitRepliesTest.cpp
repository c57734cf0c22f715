// tests/e2e/splitRepliesTest.cpp
// Whole runs of --split-replies: a reply packet for a merged packet, one reply packet per board.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace e2e {
namespace {

// A reply header as readers write it: conference in the number field and the binary field.
std::string reply(int conference, const std::string& to, const std::string& subject, const std::string& text)
{
    // Pads a short value with blanks and cuts a long one, so each header field keeps its width and
    // the fields behind it their offsets.
    const auto field = [](std::string value, std::size_t width) {
        value.resize(width, ' ');
        return value;
    };
    // Rounds up to whole blocks: 9 characters take 1 block, 200 take 2 and an empty text takes
    // none, which leaves a message of its header alone.
    const std::size_t textBlocks = (text.size() + 127) / 128;
    // The widths must add up to 128 with the five bytes put behind them. That places the number at
    // 1, the addressee at 21, the subject at 71 and the block count at 116, and the count includes
    // the header itself: a text of 200 characters gives 3.
    std::string header = "+" + field(std::to_string(conference), 7) + field("05-01-27", 8) + field("10:00", 5)
                         + field(to, 25) + field("READER", 25) + field(subject, 25) + field("", 12) + field("", 8)
                         + field(std::to_string(1 + textBlocks), 6) + "\xE1";
    // Low byte first, at offsets 123 and 124: conference 2001 is 0x07D1, so D1 and then 07.
    header += static_cast<char>(conference & 0xFF);
    header += static_cast<char>(conference >> 8);
    header += "   ";
    // Blanks fill the last text block, so the next reply again begins on a multiple of 128.
    return header + field(text, textBlocks * 128);
}

// The same reply as its board gets it.
std::string asSent(std::string blocks, int own, const std::string& to = "")
{
    // The number sits in the header twice, as text at 1 to 7 and in binary at 123 and 124. Both
    // must change, while the "+" at 0 stays. Seven characters replace seven, so no other offset
    // moves.
    std::string number = std::to_string(own);
    number.resize(7, ' ');
    blocks.replace(1, 7, number);
    blocks[123] = static_cast<char>(own & 0xFF);
    blocks[124] = static_cast<char>(own >> 8);
    // An empty name leaves the addressee as it was written; only a request to a board's control
    // name needs another one.
    if (!to.empty()) {
        std::string name = to;
        name.resize(25, ' ');
        blocks.replace(21, 25, name);
    }
    return blocks;
}

// The first block of a message file, the ID padded to 128 bytes. The first reply therefore begins
// at offset 128, or 80 in the hexadecimal keys of HEADERS.DAT.
std::string idBlock(const std::string& id)
{
    std::string block = id;
    block.resize(128, ' ');
    return block;
}

// A CONF line gives the merged number, the board and the board's own number. HISPAMSX and OTHERSX
// both use 2001 and 4001 themselves, so a reply sorted by its own number instead of its merged one
// would reach the wrong board: merged 1 is 2001 on OTHERSX.
const std::string boardMap = "BOARD HISPAMSX SBBS\r\n"
                             "CONF 2001 HISPAMSX 2001\r\n"
                             "CONF 4001 HISPAMSX 4001\r\n"
                             "BOARD OTHERSX OTHERCTL\r\n"
                             "CONF 1 OTHERSX 2001\r\n"
                             "CONF 2 OTHERSX 4001\r\n"
                             "BOARD TESTBBS -\r\n"
                             "CONF 3 TESTBBS 1\r\n";

// The merged packet as the merge leaves it, for the split: its map and the last board's DOOR.ID.
void mergedPacket(const fs::path& path, const std::string& map = boardMap)
{
    // The control name SBBS here is the one the ADD request in Replies is addressed to. The
    // message file holds no messages, as the split is tested on the map and the replies.
    writeZip(path, {{"MESSAGES.DAT", idBlock("Produced by Qmail...")},
                    {"ZORVAK.MAP", map},
                    {"DOOR.ID", "DOOR = Synchronet\r\nCONTROLNAME = SBBS\r\n"}});
}

// Replies to three boards, mixed on purpose: the two for HISPAMSX are the first and the last, so
// the split has to gather them across the others. The lengths differ too, with 2, 3, 1, 2 and 2
// blocks, so that a wrong step from one header to the next shows.
struct Replies {
    std::string general = reply(2001, "ALL", "Hola", "texto uno");
    std::string chat = reply(1, "SYSOP", "Re: chat", std::string(200, 'x'));
    std::string add = reply(2, "SBBS", "ADD", "");
    std::string testbbs = reply(3, "TESTER", "Re: test", "a test reply");
    std::string mail = reply(4001, "SOMEONE", "Private", "mail");
    // The section keys in the tests are worked out from this order and these lengths; a change to
    // either moves them.
    std::string messages() const { return idBlock("ZORVAK") + general + chat + add + testbbs + mail; }
};

TEST(SplitRepliesRunTest, EachBoardGetsItsRepliesUnderItsOwnNumbersAndNames)
{
    Scratch scratch;
    mergedPacket(scratch / "ALL.QWK");
    const Replies r;
    const std::string messages = r.messages();
    // Offsets in ZORVAK.MSG: general 128, chat 384, add 768, testbbs 896, mail 1152.
    const std::string headers = "[80]\nUtf8: true\n[180]\nWhenWritten: 1\n[300]\nX: a\n[380]\nTags: b\n[480]\nY: c\n";
    // A section for the ADD alone, so OTHERSX.REP is the one packet that may hold a VOTING.DAT.
    const std::string voting = "[300]\nVote: 1\n";
    // The conference lines go to the board that owns the merged number and take its own: AREA 3
    // becomes AREA 1 for TESTBBS, RESET 2 becomes RESET 4001 for OTHERSX. SAVE names no
    // conference, so each board gets it, ahead of its other lines although it comes last here.
    const std::string toDoor = "AREA 4001 D\r\nAREA 3 a\r\nRESET 2 100\r\nSAVE\r\n";
    writeZip(scratch / "ALL.REP", {{"ZORVAK.MSG", messages}, {"HEADERS.DAT", headers},
                                   {"VOTING.DAT", voting}, {"TODOOR.EXT", toDoor}});
    // An earlier packet under a name the split will use; a run that succeeds replaces it whole.
    writeZip(scratch / "HISPAMSX.REP", {{"HISPAMSX.MSG", idBlock("HISPAMSX") + "an older upload"}});
    const std::string replyPacket = readFile(scratch / "ALL.REP");

    const RunResult result = runZorvak({"--split-replies", "ALL", "ALL.REP"}, scratch.root);
    EXPECT_EQ(consoleOf(result), (Console{banner + eol + lines({"HISPAMSX.REP: 2 replies.", "OTHERSX.REP: 2 replies.",
                                                                 "TESTBBS.REP: 1 replies."}),
                                          ""}));
    EXPECT_EQ(result.exitCode, 0);
    // The exact list also shows that no work folder and no set-aside copy of the older
    // HISPAMSX.REP stays behind.
    EXPECT_EQ(listDirectory(scratch.root),
              (std::vector<std::string>{"ALL.QWK", "ALL.REP", "HISPAMSX.REP", "OTHERSX.REP", "TESTBBS.REP"}));
    EXPECT_EQ(readFile(scratch / "ALL.REP"), replyPacket);

    // Section keys follow the replies to their new offsets. The mail moves from 1152 to 384,
    // behind the 128-byte first block and the 256 bytes of the general reply, so its key 480
    // becomes 180. For OTHERSX the ADD lands behind the 384 bytes of the chat, at 512, which is
    // 200.
    EXPECT_EQ(zipEntries(scratch / "HISPAMSX.REP"),
              (std::map<std::string, std::string>{
                  {"HISPAMSX.MSG", idBlock("HISPAMSX") + asSent(r.general, 2001) + asSent(r.mail, 4001)},
                  {"HEADERS.DAT", "[80]\nUtf8: true\n[180]\nY: c\n"},
                  {"TODOOR.EXT", "SAVE\r\nAREA 4001 D\r\n"}}));
    // The ADD to the merged packet's control name goes to this board's.
    EXPECT_EQ(zipEntries(scratch / "OTHERSX.REP"),
              (std::map<std::string, std::string>{
                  {"OTHERSX.MSG", idBlock("OTHERSX") + asSent(r.chat, 2001) + asSent(r.add, 4001, "OTHERCTL")},
                  {"HEADERS.DAT", "[80]\nWhenWritten: 1\n[200]\nX: a\n"},
                  {"VOTING.DAT", "[200]\nVote: 1\n"},
                  {"TODOOR.EXT", "SAVE\r\nRESET 4001 100\r\n"}}));
    EXPECT_EQ(zipEntries(scratch / "TESTBBS.REP"),
              (std::map<std::string, std::string>{{"TESTBBS.MSG", idBlock("TESTBBS") + asSent(r.testbbs, 1)},
                                                  {"HEADERS.DAT", "[80]\nTags: b\n"},
                                                  {"TODOOR.EXT", "SAVE\r\nAREA 1 a\r\n"}}));
}

TEST(SplitRepliesRunTest, ABoardWithoutRepliesGetsNoPacketAndTheNamesTakeDefaultExtensions)
{
    Scratch scratch;
    mergedPacket(scratch / "ALL.QWK");
    fs::create_directory(scratch / "up");
    const std::string one = reply(3, "TESTER", "Re: test", "only this");
    // The message file's name and its ID are in small letters here, and both must still be
    // recognised.
    writeZip(scratch / "up" / "ZORVAK.REP", {{"zorvak.msg", idBlock("zorvak") + one}});

    const RunResult result = runZorvak({"--split-replies", "ALL", "up/ZORVAK"}, scratch.root);
    EXPECT_EQ(consoleOf(result), (Console{banner + eol + lines({"TESTBBS.REP: 1 replies."}), ""}));
    EXPECT_EQ(result.exitCode, 0);
    // The new packet lands beside the reply packet, not in the folder the run was started from.
    EXPECT_EQ(listDirectory(scratch / "up"), (std::vector<std::string>{"TESTBBS.REP", "ZORVAK.REP"}));
    EXPECT_EQ(zipEntries(scratch / "up" / "TESTBBS.REP"),
              (std::map<std::string, std::string>{{"TESTBBS.MSG", idBlock("TESTBBS") + asSent(one, 1)}}));
}

TEST(SplitRepliesRunTest, BadInputIsAFatalErrorNamingItAndNothingIsMade)
{
    const Replies r;
    const std::string splitError = "Error splitting the replies of ALL.REP.";
    const std::string mapError = "Error extracting ZORVAK.MAP from mail packet, ALL.QWK.";
    struct Case {
        std::string what;
        std::map<std::string, std::string> replyFiles;   // empty: ALL.REP is not made
        std::string map;                                 // empty: the merged packet holds none
        std::vector<std::string> params;
        std::vector<std::string> errors;
    };
    // Shared by the cases about bad content; the last two cases replace it to give one name too
    // few and one too many.
    const std::vector<std::string> params = {"--split-replies", "ALL.QWK", "ALL.REP"};
    // Several cases put good replies ahead of the bad one, so a split that wrote packets while
    // still reading would leave some behind. The chat reply counts 3 blocks but is cut to 2. Key
    // 100 is offset 256, inside the text of the general reply, where no header begins.
    const Case cases[] = {
        {"a reply to a conference the map lacks",
         {{"ZORVAK.MSG", idBlock("ZORVAK") + r.general + reply(9, "ALL", "lost", "where")}}, boardMap, params,
         {splitError, "ALL.REP: it holds a reply to conference 9, which ZORVAK.MAP does not list."}},
        {"a reply packet written for one board",
         {{"ZORVAK.MSG", idBlock("TESTBBS") + r.testbbs}}, boardMap, params,
         {splitError, "ALL.REP: its ZORVAK.MSG does not begin with the BBS ID ZORVAK, so it holds no replies to a merged packet."}},
        {"an attachment", {{"ZORVAK.MSG", r.messages()}, {"PHOTO.JPG", "jpeg"}}, boardMap, params,
         {splitError, "ALL.REP: it holds PHOTO.JPG besides the replies, which cannot be split by board."}},
        {"another board's message file", {{"TESTBBS.MSG", idBlock("TESTBBS") + r.testbbs}}, boardMap, params,
         {splitError, "ALL.REP: it holds TESTBBS.MSG besides the replies, which cannot be split by board."}},
        {"a reply cut short", {{"ZORVAK.MSG", idBlock("ZORVAK") + r.general + r.chat.substr(0, 256)}}, boardMap, params,
         {splitError, "ALL.REP: its ZORVAK.MSG is cut short."}},
        {"a partial block", {{"ZORVAK.MSG", idBlock("ZORVAK") + r.general + "tail"}}, boardMap, params,
         {splitError, "ALL.REP: its ZORVAK.MSG is cut short."}},
        {"a HEADERS.DAT section on no reply", {{"ZORVAK.MSG", r.messages()}, {"HEADERS.DAT", "[100]\nX: y\n"}}, boardMap,
         params, {splitError, "ALL.REP: its HEADERS.DAT does not fit its replies."}},
        {"a TODOOR.EXT line for a conference the map lacks", {{"ZORVAK.MSG", r.messages()}, {"TODOOR.EXT", "AREA 77 a\r\n"}},
         boardMap, params, {splitError, "ALL.REP: its TODOOR.EXT names conference 77, which ZORVAK.MAP does not list."}},
        {"a merged packet of one board", {{"ZORVAK.MSG", r.messages()}}, "", params,
         {mapError, "ALL.QWK: it holds no ZORVAK.MAP, so it is no merge of packets from several boards."}},
        {"a map naming a board that cannot name a file", {{"ZORVAK.MSG", r.messages()}},
         "BOARD ../X -\r\nCONF 2001 ../X 2001\r\n", params,
         {mapError, "ALL.QWK: its ZORVAK.MAP names board ../X, which cannot name a reply packet."}},
        {"a map line of another kind", {{"ZORVAK.MSG", r.messages()}}, "BOARD A -\r\nCONF 1 B 1\r\n", params,
         {mapError, "ALL.QWK: its ZORVAK.MAP cannot be read: line 2 names board B, which no BOARD line before it names."}},
        {"no reply packet", {}, boardMap, params, {"Error extracting reply packet, ALL.REP.", "ALL.REP: no such file."}},
        {"one name only", {{"ZORVAK.MSG", r.messages()}}, boardMap, {"--split-replies", "ALL.QWK"},
         {"Error: --split-replies takes two names, the merged packet and the reply packet written for it."}},
        {"three names", {{"ZORVAK.MSG", r.messages()}}, boardMap, {"--split-replies", "ALL.QWK", "ALL.REP", "X.REP"},
         {"Error: --split-replies takes two names, the merged packet and the reply packet written for it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        // Without a map the packet is still a readable archive, so the error must come from the
        // missing ZORVAK.MAP and not from a failed extraction.
        if (c.map.empty())
            writeZip(scratch / "ALL.QWK", {{"MESSAGES.DAT", idBlock("x")}});
        else
            mergedPacket(scratch / "ALL.QWK", c.map);
        if (!c.replyFiles.empty())
            writeZip(scratch / "ALL.REP", c.replyFiles);
        // Taken after the inputs are written, so the comparison at the end covers just what the
        // run itself did.
        const std::vector<std::string> before = listDirectory(scratch.root);

        const RunResult result = runZorvak(c.params, scratch.root);
        EXPECT_EQ(consoleOf(result), (Console{banner, eol + lines(c.errors)}));
        EXPECT_EQ(result.exitCode, 1);
        // Holds for the failures found late as well: neither a reply packet nor a work folder may
        // remain.
        EXPECT_EQ(listDirectory(scratch.root), before);
    }
}

TEST(SplitRepliesRunTest, AFailedCompressorLeavesTheEarlierReplyPacketsAsTheyWere)
{
    Scratch scratch;
    fs::create_directory(scratch / "fakes");
    // The run gets a folder apart from the fake compressor, so that its listing shows packets
    // alone.
    fs::create_directory(scratch / "run");
    const fs::path run = scratch / "run";
    // The third board's packet fails, after the first two were made.
    writeScript(scratch / "fakes" / "pkzip.exe",
                "case \"$2\" in *TESTBBS*) exit 1;; esac\nexec '" + (binDir() / "pkzip.exe").string() + "' \"$@\"\n");
    // TESTBBS is the last board in the map, so two packets are finished by the time the fake
    // fails.
    mergedPacket(run / "ALL.QWK");
    writeZip(run / "ALL.REP", {{"ZORVAK.MSG", Replies().messages()}});
    // Plain text, not an archive: these bytes can only be there afterwards if the earlier file
    // itself was kept or put back.
    writeFile(run / "HISPAMSX.REP", "an upload not yet made");
    writeFile(run / "TESTBBS.REP", "another");

    const RunResult result =
        runZorvak({"--split-replies", "ALL.QWK", "ALL.REP"}, run, (scratch / "fakes").string() + ":" + binDir().string());
    EXPECT_EQ(consoleOf(result),
              (Console{banner, fatalLine("Error compressing reply packet, TESTBBS.REP.")}));
    EXPECT_EQ(result.exitCode, 1);
    // OTHERSX.REP is absent: it was made by this run and had no earlier version, so undoing the
    // run means deleting it, while HISPAMSX.REP gets its old content back.
    EXPECT_EQ(listDirectory(run), (std::vector<std::string>{"ALL.QWK", "ALL.REP", "HISPAMSX.REP", "TESTBBS.REP"}));
    EXPECT_EQ(readFile(run / "HISPAMSX.REP"), "an upload not yet made");
    EXPECT_EQ(readFile(run / "TESTBBS.REP"), "another");
}

#ifndef _WIN32
// An interrupt while a later board's packet is made takes back what a failure takes back, then
// ends the run by that signal.
TEST(SplitRepliesRunTest, AnInterruptWhileCompressingLeavesEveryReplyPacketAsItWas)
{
    Scratch scratch;
    fs::create_directory(scratch / "fakes");
    fs::create_directory(scratch / "run");
    const fs::path run = scratch / "run";
    // The fake signals the process that started it and then reports success, so the undoing must
    // come from the signal and not from a failed compressor.
    writeScript(scratch / "fakes" / "pkzip.exe", "case \"$2\" in *TESTBBS*) kill -TERM $PPID; exit 0;; esac\nexec '"
                                                      + (binDir() / "pkzip.exe").string() + "' \"$@\"\n");
    mergedPacket(run / "ALL.QWK");
    writeZip(run / "ALL.REP", {{"ZORVAK.MSG", Replies().messages()}});
    writeFile(run / "HISPAMSX.REP", "an upload not yet made");
    writeFile(run / "TESTBBS.REP", "another");

    const RunResult result =
        runZorvak({"--split-replies", "ALL.QWK", "ALL.REP"}, run, (scratch / "fakes").string() + ":" + binDir().string());
    // The run has to die by the signal itself; an ordinary exit with an error code would not pass.
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_EQ(listDirectory(run), (std::vector<std::string>{"ALL.QWK", "ALL.REP", "HISPAMSX.REP", "TESTBBS.REP"}));
    EXPECT_EQ(readFile(run / "HISPAMSX.REP"), "an upload not yet made");
    EXPECT_EQ(readFile(run / "TESTBBS.REP"), "another");
}
#endif

TEST(SplitRepliesRunTest, ALeftoverSetAsideFileStopsTheSplitBeforeAnythingChanges)
{
    Scratch scratch;
    mergedPacket(scratch / "ALL.QWK");
    writeZip(scratch / "ALL.REP", {{"ZORVAK.MSG", Replies().messages()}});
    // Belongs to the second board, so a check made board by board would find it only after
    // HISPAMSX.REP was written.
    writeFile(scratch / "OTHERSX.REP.!!!old", "the only copy");

    const RunResult result = runZorvak({"--split-replies", "ALL.QWK", "ALL.REP"}, scratch.root);
    EXPECT_EQ(consoleOf(result),
              (Console{banner, eol + lines({"Error compressing reply packet, OTHERSX.REP.",
                                            "OTHERSX.REP: OTHERSX.REP.!!!old is there from a run that was stopped: "
                                            "keep the packet you want, delete or rename the other."})}));
    EXPECT_EQ(result.exitCode, 1);
    // No HISPAMSX.REP in the list: the leftover was found before the first packet was put in
    // place.
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"ALL.QWK", "ALL.REP", "OTHERSX.REP.!!!old"}));
}

} // namespace
} // namespace e2e
