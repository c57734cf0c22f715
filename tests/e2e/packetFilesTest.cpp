// tests/e2e/packetFilesTest.cpp
// Whole runs on packets whose other files (CONTROL.DAT, HEADERS.DAT, VOTING.DAT, BLT-*.*) are odd.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

// Four messages of three blocks in conferences 0 and 1: headers at 0x80, 0x200, 0x380 and 0x500,
// the messages ending at 0x680; changed entry by entry.
void packet(const fs::path& path, const std::string& seed, const std::function<void(Entries&)>& change)
{
    makePacket(path, {"--messages", "4", "--blocks", "3", "--conferences", "2", "--seed", seed, "--board", "BOARD"});
    Entries entries = zipEntries(path);
    change(entries);
    writeZip(path, entries);
}

const std::string goodHeaders = "[80]\nSubject: one\n[200]\nSubject: two\n[380]\n[500]\n";

TEST(PacketFilesRunTest, KeyedFileThatCannotMoveWithItsMessagesIsLeftOutWithAWarning)
{
    struct Case {
        const char* what;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"a key that is not hexadecimal", "[80]\nA\n[2x0]\nB\n"},
        {"keys out of order", "[200]\nA\n[80]\nB\n"},
        {"a key past the packet's messages", "[80]\nA\n[680]\nB\n"},
        {"no line end after the last line", "[80]\nA\n[200]\nB"},
    };
    for (const char* name : {"HEADERS.DAT", "VOTING.DAT"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            Scratch scratch;
            // A's file is sound; B's is not, so the new packet has no HEADERS.DAT (a message
            // without its section would be refused) but keeps A's votes.
            packet(scratch / "A.QWK", "1", [&](Entries& e) { e[name] = "[200]\nVotes = 1\n"; });
            packet(scratch / "B.QWK", "2", [&](Entries& e) { e[name] = c.file; });
            MergeOptions options;
            options.warnings = fatalLine("Warning: " + std::string(name) + " of B.QWK does not fit its messages and is left out.");
            expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, options);
            const Entries made = zipEntries(scratch / "NEW.qwk");
            EXPECT_EQ(made.count("HEADERS.DAT"), 0u);
            if (std::string(name) == "VOTING.DAT") {
                EXPECT_EQ(made.at("VOTING.DAT"), "[200]\nVotes = 1\n");
            }
        }
    }
}

// As every message does, the warning names the packet as the host writes it, and in full.
TEST(PacketFilesRunTest, WarningNamesThePacketWithTheHostsSeparators)
{
    std::vector<std::string> folders = {"sub"};
#ifndef _WIN32
    folders.push_back(std::string(249, 's')); // past Windows' MAX_PATH of 260
#endif
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder.size());
        Scratch scratch;
        fs::create_directory(scratch / folder);
        packet(scratch / "A.QWK", "1", [](Entries&) {});
        packet(scratch / folder / "B.QWK", "2", [](Entries& e) { e["VOTING.DAT"] = "[200]\nA\n[80]\nB\n"; });
        MergeOptions options;
        options.warnings = fatalLine("Warning: VOTING.DAT of " + folder + hostSeparator
                                     + "B.QWK does not fit its messages and is left out.");
        expectMerge(scratch, {"NEW", "A.QWK", folder + "\\B.QWK"}, {scratch / "A.QWK", scratch / folder / "B.QWK"},
                    options);
    }
}

TEST(PacketFilesRunTest, LastControlFileIsCompletedOrCarriedAsItIs)
{
    const std::string head = "B\r\n\r\n\r\n\r\n0,BOARD\r\n\r\nUSER\r\n\r\n0\r\n0\r\n";
    struct Case {
        const char* what;
        std::string control;   // B's; A lists 0 and 1, and both hold letters
    };
    const std::vector<Case> cases = {
        {"lists conference 0 only", head + "0\r\n0\r\nMain\r\nHELLO\r\n"},
        {"LF line ends", "B\n\n\n\n0,BOARD\n\n\n\n0\n0\n0\n1\nOne\n"},
        {"a count line that is not a number", head + "one\r\n0\r\nMain\r\n"},
        {"fewer lines than it claims", head + "3\r\n0\r\nMain\r\n"},
        {"a conference number over 65535", head + "0\r\n70000\r\nBig\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        packet(scratch / "A.QWK", "1", [](Entries&) {});
        packet(scratch / "B.QWK", "2", [&](Entries& e) { e["CONTROL.DAT"] = c.control; });
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"});
    }
}

TEST(PacketFilesRunTest, HeadersAsAFolderEntryCountAsNone)
{
    Scratch scratch;
    packet(scratch / "A.QWK", "1", [](Entries& e) { e["HEADERS.DAT"] = goodHeaders; });
    packet(scratch / "B.QWK", "2", [](Entries& e) {
        e["HEADERS.DAT/"] = "";
        e["DOOR.ID"] = "DOOR = B\r\n";
    });
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"});
    const Entries made = zipEntries(scratch / "NEW.qwk");
    EXPECT_EQ(made.count("HEADERS.DAT"), 0u);
    EXPECT_EQ(made.at("DOOR.ID"), "DOOR = B\r\n");
}

TEST(PacketFilesRunTest, CarriedFilesAreTheLastPacketsAndOfBulletinsTwiceInCaseTheFirst)
{
    {
        SCOPED_TRACE("the last packet's files, none of the earlier one's");
        Scratch scratch;
        packet(scratch / "A.QWK", "1", [](Entries& e) {
            e["DOOR.ID"] = "DOOR = A\r\n";
            e["BLT-0.1"] = "A's bulletin";
            e["NEWFILES.DAT"] = "A's files";
        });
        packet(scratch / "B.QWK", "2", [](Entries& e) {
            e["BLT-0.2"] = "B's bulletin";
            e["TOREADER.EXT"] = "ALIAS\r\n";
        });
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"});
    }
    {
        // pkunzip.exe keeps the first of the entries that would land on one name but for case and
        // names the others; the packet's other files are carried, with the warning.
        SCOPED_TRACE("BLT-*.* twice in different case");
        Scratch scratch;
        const Entries same = {{"BLT-1.TXT", "upper"}, {"blt-1.txt", "lower"}, {"BLT-3.", "three"}, {"blt-3.", "three too"}};
        packet(scratch / "A.QWK", "1", [](Entries& e) { e["HEADERS.DAT"] = goodHeaders; });
        packet(scratch / "B.QWK", "2", [&](Entries& e) {
            e.insert(same.begin(), same.end());
            e["HEADERS.DAT"] = goodHeaders;
            e["DOOR.ID"] = "DOOR = B\r\n";
        });
        std::vector<PacketEntries> sources = {packetEntries(scratch / "A.QWK"), packetEntries(scratch / "B.QWK")};
        sources[1]["BLT-1.TXT"] = "upper";
        sources[1]["BLT-3."] = "three";
        std::vector<std::string> skipped = {"skipping entry blt-1.txt: BLT-1.TXT has the same name but for case",
                                            "skipping entry blt-3.: BLT-3. has the same name but for case"};
#ifdef _WIN32
        // Windows drops a name's trailing dot, so neither "BLT-3." can be a file of its own there.
        sources[1].erase("BLT-3.");
        skipped = {"skipping entry BLT-3.: no plain file can have that name here",
                   "skipping entry blt-3.: no plain file can have that name here", skipped[0]};
#endif

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root);

        EXPECT_EQ(consoleOf(result),
                  (Console{banner + indexLine + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 2),
                           fatalLine("Warning: some of the other files of B.QWK could not be extracted and are left out.")}));
        // pkunzip.exe's lines, in turn, before Zorvak's.
        std::size_t at = 0;
        for (const std::string& line : skipped) {
            at = result.err.find("pkunzip.exe: " + line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << result.err;
        }
        // Those lines, the blank line and the warning.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), static_cast<std::ptrdiff_t>(skipped.size() + 2))
            << result.err;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk"}));
        const std::vector<std::string> messages = {zipEntry(scratch / "A.QWK", "MESSAGES.DAT"),
                                                   zipEntry(scratch / "B.QWK", "MESSAGES.DAT")};
        Entries made = zipEntries(scratch / "NEW.qwk");
        made.erase("MESSAGES.DAT");
        EXPECT_EQ(made, expectedPacketFiles(sources, messages, ""));
        EXPECT_EQ(made.at("BLT-1.TXT"), "upper");
        EXPECT_EQ(made.at("DOOR.ID"), "DOOR = B\r\n");
    }
}

// The other files' selection is the longest argument text: with the longest names (a source of
// 255 characters, a work path of 230, a command of 251) it passes 255 characters by far, and it
// reaches the decompressor whole: a cut one would name another target.
TEST(PacketFilesRunTest, LongestArgumentTextReachesTheDecompressorWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' file calls hold paths of at most 259 characters (MAX_PATH) without the \\\\?\\ prefix, fewer than these runs make";
#endif
    Scratch scratch;
    // In a folder: a file name of 255 would leave no room for an archiver's temporary file.
    const std::string folder(200, 'F');
    const std::string name = folder + hostSeparator + std::string(50, 'A') + ".QWK";
    const std::string work = std::string(230, 'w');
    fs::create_directory(scratch / folder);
    fs::create_directory(scratch / work);
    packet(scratch / name, "1", [](Entries&) {});
    std::string options;
    for (int i = 0; i < 80; ++i)
        options += " -o";
    writeFile(scratch / "zorvak.cfg", "workpath = " + work + "\r\ndecompress = pkunzip.exe" + options + "\r\n");

    const RunResult result = runZorvak({"NEW", name}, scratch.root);

    EXPECT_EQ(result.out, banner + indexLine + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 1))
        << result.err;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{folder, "NEW.qwk", work, "zorvak.cfg"}));
    EXPECT_EQ(listDirectory(scratch / work), std::vector<std::string>{});
    EXPECT_EQ(zipEntries(scratch / "NEW.qwk").at("CONTROL.DAT"), zipEntries(scratch / name).at("CONTROL.DAT"));
}

} // namespace
} // namespace e2e
