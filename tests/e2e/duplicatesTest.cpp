// tests/e2e/duplicatesTest.cpp
// Whole runs on packets that repeat earlier packets' messages, and on packets that only seem to.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/referenceNumber.h"

#include <gtest/gtest.h>

#include <functional>

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

// A packet's messages, each its blocks.
std::vector<std::string> messagesIn(const std::string& file)
{
    std::vector<std::string> messages;
    for (std::size_t block = 1; block <= static_cast<std::size_t>(walkedBlocks(file));) {
        const std::size_t count = static_cast<std::size_t>(headerBlockCount(file, block));
        messages.push_back(file.substr(block * 128, count * 128));
        block += count;
    }
    return messages;
}

// A section keyed by each message's header offset, and a preamble line before the first.
std::string sectionsFor(const std::vector<std::string>& messages, const std::string& tag)
{
    std::string file = "; " + tag + "\r\n";
    std::size_t offset = 128;
    for (const std::string& message : messages) {
        char key[32];
        std::snprintf(key, sizeof key, "[%zx]\r\n", offset);
        file += key + tag + ": " + message.substr(1, 7) + "\r\n\r\n";
        offset += message.size();
    }
    return file;
}

// A packet made of these messages behind `header`, with a HEADERS.DAT section for each (and a
// VOTING.DAT section for each when `votes`), and the CONTROL.DAT given.
Entries packetOf(const std::string& header, const std::vector<std::string>& messages, const std::string& control,
                 bool votes = false)
{
    Entries entries;
    entries["CONTROL.DAT"] = control;
    entries["MESSAGES.DAT"] = header;
    for (const std::string& message : messages)
        entries["MESSAGES.DAT"] += message;
    entries["HEADERS.DAT"] = sectionsFor(messages, "Message-Number");
    if (votes)
        entries["VOTING.DAT"] = sectionsFor(messages, "Votes");
    return entries;
}

// Line 5 of a CONTROL.DAT with another text.
std::string withIdLine(std::string control, const std::string& line)
{
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i)
        at = control.find("\r\n", at) + 2;
    control.replace(at, control.find("\r\n", at) - at, line);
    return control;
}

// As a second download of the board has the message: another status byte and logical number.
std::string downloadedAgain(std::string message, int logical)
{
    message[0] = message[0] == ' ' ? '-' : ' ';
    message[125] = static_cast<char>(logical & 0xFF);
    message[126] = static_cast<char>(logical >> 8);
    return message;
}

struct Sample {
    std::string header;                 // block 0
    std::vector<std::string> messages;  // six of them, one of them two blocks or more
    std::string control;                // board ALPHA, user DEMO USER
};

Sample sample(const Scratch& scratch)
{
    makePacket(scratch / "sample.qwk", {"--messages", "6", "--blocks", "2", "--spread", "--conferences", "2",
                                        "--seed", "21", "--board", "ALPHA"});
    const Entries entries = zipEntries(scratch / "sample.qwk");
    fs::remove(scratch / "sample.qwk");
    Sample s{entries.at("MESSAGES.DAT").substr(0, 128), messagesIn(entries.at("MESSAGES.DAT")), entries.at("CONTROL.DAT")};
    EXPECT_EQ(s.messages.size(), 6u);
    return s;
}

struct DuplicateCase {
    const char* what;
    // The sources, in merge order, from the sample.
    std::function<std::vector<Entries>(const Sample&)> sources;
    std::size_t leftOut;   // as the rule gives it, worked out by hand
    std::vector<std::string> options = {};
};

std::vector<std::string> range(const Sample& s, std::size_t from, std::size_t to, int logicalFrom = 0)
{
    std::vector<std::string> taken;
    for (std::size_t i = from; i < to; ++i)
        taken.push_back(logicalFrom == 0 ? s.messages[i] : downloadedAgain(s.messages[i], logicalFrom + static_cast<int>(i)));
    return taken;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> changed(std::vector<std::string> messages, const std::function<void(std::string&)>& change)
{
    for (std::string& message : messages)
        change(message);
    return messages;
}

TEST(DuplicatesRunTest, OnlyTheSameBoardsSameBlocksAreLeftOut)
{
    const std::vector<DuplicateCase> cases = {
        // Messages 3 to 5 again, then one new message: the sections of the three go, the new
        // message's moves down by their blocks.
        {"a second download that overlaps the first",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 5), s.control),
                                         packetOf(s.header, joined(range(s, 2, 5, 300), range(s, 5, 6)), s.control)};
         },
         3},
        {"repeated messages between new ones",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 3), s.control),
                                         packetOf(s.header, {s.messages[3], downloadedAgain(s.messages[1], 9), s.messages[4],
                                                             downloadedAgain(s.messages[0], 8), s.messages[5]},
                                                  s.control)};
         },
         2},
        {"the board's ID in another case",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 4), s.control),
                                         packetOf(s.header, range(s, 0, 6, 50), withIdLine(s.control, "00000, alpha "))};
         },
         4},
        // Held through a packet of another board.
        {"an earlier packet of the board behind one of another",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 3), s.control),
                                         packetOf(s.header, range(s, 3, 6), withIdLine(s.control, "00000,BETA")),
                                         packetOf(s.header, range(s, 0, 6, 70), s.control)};
         },
         3},
        // The second packet's kept messages lie in the merged file behind the blocks it left out.
        {"a third packet that repeats what the second kept",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 2), s.control),
                                         packetOf(s.header, {downloadedAgain(s.messages[0], 7), s.messages[2],
                                                             downloadedAgain(s.messages[1], 8), s.messages[3], s.messages[4]},
                                                  s.control),
                                         packetOf(s.header, {downloadedAgain(s.messages[4], 9), s.messages[5],
                                                             downloadedAgain(s.messages[2], 10), downloadedAgain(s.messages[3], 11)},
                                                  s.control)};
         },
         5},
        // Only earlier packets count: a message twice in one packet stays twice.
        {"a message twice within the first packet and within a later one",
         [](const Sample& s) {
             return std::vector<Entries>{
                 packetOf(s.header, {s.messages[0], s.messages[0], s.messages[1]}, s.control),
                 packetOf(s.header, {s.messages[2], downloadedAgain(s.messages[2], 4), downloadedAgain(s.messages[1], 5)},
                          s.control)};
         },
         1},
        {"the whole packet twice", [](const Sample& s) {
             const Entries packet = packetOf(s.header, range(s, 0, 6), s.control, true);
             return std::vector<Entries>{packet, packet};
         },
         6},
        {"--keep-duplicates",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 5), s.control),
                                         packetOf(s.header, joined(range(s, 2, 5, 300), range(s, 5, 6)), s.control)};
         },
         0, {"--keep-duplicates"}},

        // Nothing may be left out of these.
        {"two boards with the same messages",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 6), s.control),
                                         packetOf(s.header, range(s, 0, 6, 40), withIdLine(s.control, "00000,BETA"))};
         },
         0},
        {"packets without a BBS ID",
         [](const Sample& s) {
             const std::string noId = withIdLine(s.control, "00000");
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 6), noId),
                                         packetOf(s.header, range(s, 0, 6, 40), noId)};
         },
         0},
        {"a later packet without a BBS ID",
         [](const Sample& s) {
             return std::vector<Entries>{packetOf(s.header, range(s, 0, 6), s.control),
                                         packetOf(s.header, range(s, 0, 6, 40), withIdLine(s.control, "00000,"))};
         },
         0},
        // The text's last byte, or a subject's byte in a message of one block.
        {"one byte of the text differs",
         [](const Sample& s) {
             return std::vector<Entries>{
                 packetOf(s.header, range(s, 0, 6), s.control),
                 packetOf(s.header, changed(range(s, 0, 6, 40), [](std::string& m) { m[m.size() > 128 ? m.size() - 3 : 80] ^= 0x20; }), s.control)};
         },
         0},
        {"one byte of the header differs (its message number)",
         [](const Sample& s) {
             return std::vector<Entries>{
                 packetOf(s.header, range(s, 0, 6), s.control),
                 packetOf(s.header, changed(range(s, 0, 6, 40), [](std::string& m) { m[7] ^= 0x01; }), s.control)};
         },
         0},
        {"the same message in two conferences",
         [](const Sample& s) {
             return std::vector<Entries>{
                 packetOf(s.header, range(s, 0, 6), s.control),
                 packetOf(s.header, changed(range(s, 0, 6, 40), [](std::string& m) { m[123] = static_cast<char>(m[123] + 5); }),
                          s.control)};
         },
         0},
        // Votes alike but for the message number, each its VOTING.DAT section: each is its own.
        {"votes",
         [](const Sample& s) {
             const auto vote = [&](char number) {
                 std::string v = s.messages[0].substr(0, 128);
                 v.replace(116, 6, "1     ");
                 v.replace(1, 7, std::string(6, ' ') + number);
                 return v;
             };
             return std::vector<Entries>{packetOf(s.header, {vote('1'), vote('2'), s.messages[1]}, s.control, true),
                                         packetOf(s.header, {vote('3'), vote('4'), s.messages[2]}, s.control, true)};
         },
         0},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const Sample s = sample(scratch);
        std::vector<std::string> params = c.options;
        params.push_back("NEW");
        std::vector<fs::path> paths;
        std::vector<std::string> messages;
        std::vector<PacketEntries> entries;
        const std::vector<Entries> sources = c.sources(s);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string name = "P" + std::to_string(i + 1) + ".QWK";
            writeZip(scratch / name, sources[i]);
            paths.push_back(scratch / name);
            params.push_back(name);
            messages.push_back(sources[i].at("MESSAGES.DAT"));
            entries.push_back(packetEntries(scratch / name));
        }
        const bool keep = !c.options.empty();
        EXPECT_EQ(planMerge(messages, boardIdsOf(entries), keep).duplicates, c.leftOut);
        const std::string merged = expectMerge(scratch, params, paths);
        // Nothing left out: what --keep-duplicates gives (two boards' conferences kept apart).
        if (c.leftOut == 0) {
            EXPECT_TRUE(sameBytes(merged, expectedMessages(entries, messages, true)));
        }
    }
}

// A "personal" line, even an empty one, keeps the configured rule: the packets' names are not
// asked. Without one, each packet's letters are for the user its CONTROL.DAT names.
TEST(DuplicatesRunTest, PersonalLineOrThePacketsOwnUser)
{
    struct Case {
        const char* what;
        std::string config;       // zorvak.cfg; empty: none
        std::string expected;     // PERSONAL.NDX
    };
    // A letter to each user at blocks 1, 3 (P1: DEMO USER, one to LEE CHAN) and 5, 7 (P2: LEE CHAN).
    const std::string toDemo = reference::msbin(2) + '\x01';
    const std::string toLeeInP2 = reference::msbin(8) + '\x01';
    const std::vector<Case> cases = {
        {"no zorvak.cfg", "", toDemo + toLeeInP2},
        {"zorvak.cfg without a personal line", "workpath=.\r\n", toDemo + toLeeInP2},
        {"personal=Lee Chan", "personal=Lee Chan\r\n", reference::msbin(4) + '\x01' + toLeeInP2},
        {"an empty personal line", "personal=\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const Sample s = sample(scratch);
        std::string letter = s.messages[0].substr(0, 128) + std::string(128, ' ');
        letter.replace(116, 6, "2     ");
        letter[123] = 1;
        letter[124] = 0;
        const auto to = [&](const std::string& name, char number) {
            std::string m = letter;
            m.replace(21, 25, name + std::string(25 - name.size(), ' '));
            m[7] = number;
            return m;
        };
        const std::string p2Control = [&] {
            std::string control = s.control;
            const std::size_t at = control.find("DEMO USER");
            return control.replace(at, 9, "Lee Chan");
        }();
        writeZip(scratch / "P1.QWK", packetOf(s.header, {to("Demo User", '1'), to("LEE CHAN", '2')}, s.control));
        writeZip(scratch / "P2.QWK", packetOf(s.header, {to("Demo User", '3'), to("lee chan", '4')}, p2Control));
        if (!c.config.empty())
            writeFile(scratch / "zorvak.cfg", c.config);
        const RunResult result = runZorvak({"NEW", "P1.QWK", "P2.QWK"}, scratch.root);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Entries made = zipEntries(scratch / "NEW.qwk");
        EXPECT_EQ(made.count("PERSONAL.NDX") ? made.at("PERSONAL.NDX") : "", c.expected);
    }
}

} // namespace
} // namespace e2e
