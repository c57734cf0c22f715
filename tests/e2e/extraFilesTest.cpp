// tests/e2e/extraFilesTest.cpp
// Whole runs where some of a packet's other files cannot be extracted or carried, and pkunzip.exe
// on its own: its exit codes, hostile archives, names in the host's encoding.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

// Four messages of three blocks in conferences 0 and 1: headers at 0x80, 0x200, 0x380 and 0x500.
Entries packet(const fs::path& path, const std::string& seed, const std::string& board,
               const std::function<void(Entries&)>& change)
{
    makePacket(path, {"--messages", "4", "--blocks", "3", "--conferences", "2", "--seed", seed, "--board", board});
    Entries entries = zipEntries(path);
    change(entries);
    writeZip(path, entries);
    return entries;
}

const std::string headers = "[80]\nSubject: one\n[200]\nSubject: two\n[380]\n[500]\n";

std::string someLeftOut(const std::string& packetName)
{
    return fatalLine("Warning: some of the other files of " + packetName + " could not be extracted and are left out.");
}

// A run that would block is ended after a while, so that the test fails instead of hanging.
RunControl endedAfter(std::chrono::seconds limit)
{
    RunControl control;
    control.whileRunning = [limit](int group, const std::atomic<bool>& ended) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended)
            ::kill(-group, SIGKILL);
    };
    return control;
}

RunResult pkunzip(const std::vector<std::string>& arguments, const fs::path& cwd, const RunControl& control = {})
{
    const fs::path program = binProgram("pkunzip.exe");
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return run(program, args, cwd, {}, control);
}

// One damaged file of the last packet (NEWFILES.DAT: a bad CRC, or more than a file-size limit
// lets be written) is left out alone: HEADERS.DAT of both packets, the last one's DOOR.ID,
// TOREADER.EXT, bulletin, VOTING.DAT (so its poll gets no index record) and CONTROL.DAT (so the
// boards' note) are all there, and the warning says that something is missing.
TEST(ExtraFilesRunTest, DamagedFileOfTheLastPacketIsLeftOutAlone)
{
    struct Case {
        const char* what;
        std::uint64_t fileSizeLimit;
        std::string newFiles;
        std::string problem;   // pkunzip.exe's line, up to the reason the system gives
    };
    const std::vector<Case> cases = {
        {"a bad CRC", 0, "NEW FILES\r\n", "pkunzip.exe: cannot extract NEWFILES.DAT: its data does not match its CRC\n"},
        {"a file-size limit", 1 << 20, std::string(2 << 20, 'n'), "pkunzip.exe: cannot extract NEWFILES.DAT: writing "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::vector<PacketEntries> sources(2);
        sources[0] = packet(scratch / "A.QWK", "1", "ONE", [](Entries& e) {
            e["HEADERS.DAT"] = headers;
            e["VOTING.DAT"] = "[200]\nVotes = 1\n";
        });
        sources[1] = packet(scratch / "B.QWK", "2", "TWO", [&](Entries& e) {
            e["HEADERS.DAT"] = headers;
            e["VOTING.DAT"] = "[380]\nPoll = Which?\n";
            e["DOOR.ID"] = "DOOR = B\r\n";
            e["TOREADER.EXT"] = "ALIAS\r\n";
            e["BLT-1.TXT"] = "bulletin\r\n";
            e["NEWFILES.DAT"] = c.newFiles;
        });
        std::string bytes = readFile(scratch / "B.QWK");
        if (c.fileSizeLimit == 0) {
            ASSERT_TRUE(zipbytes::forEachRecord(bytes, "NEWFILES.DAT", [&](std::size_t central, std::size_t local) {
                bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 1);
                bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 1);
            }));
            writeFile(scratch / "B.QWK", bytes);
        }
        sources[1].erase("NEWFILES.DAT");
        RunControl control;
        control.fileSizeLimit = c.fileSizeLimit;

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, "", control);

        EXPECT_EQ(consoleOf(result),
                  (Console{banner + boardsNote(sources) + indexLine
                               + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 2),
                           someLeftOut("B.QWK")}))
            << result.err;
        // pkunzip.exe's one line, before Zorvak's.
        EXPECT_EQ(result.err.rfind(c.problem, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("\n" + someLeftOut("B.QWK")), std::string::npos) << result.err;
        EXPECT_EQ(result.err.size(), result.err.find('\n') + 1 + consoleOf(result).err.size()) << result.err;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk"}));
        EXPECT_TRUE(readFile(scratch / "B.QWK") == bytes);
        const std::vector<std::string> messages = {zipEntry(scratch / "A.QWK", "MESSAGES.DAT"),
                                                   zipEntry(scratch / "B.QWK", "MESSAGES.DAT")};
        Entries made = zipEntries(scratch / "NEW.qwk");
        EXPECT_TRUE(sameBytes(made["MESSAGES.DAT"], expectedMessages(sources, messages)));
        made.erase("MESSAGES.DAT");
        EXPECT_EQ(made, expectedPacketFiles(sources, messages, ""));
        for (const char* name : {"HEADERS.DAT", "VOTING.DAT", "DOOR.ID", "TOREADER.EXT", "BLT-1.TXT", "CONTROL.DAT"})
            EXPECT_EQ(made.count(name), 1u) << name;
    }
}

// The extra run asks for files most packets lack: while a packet has any of them (CONTROL.DAT),
// nothing is said of the others, and a good run writes nothing at all on standard error.
TEST(ExtraFilesRunTest, GoodRunSaysNothingOfTheFilesAPacketLacks)
{
    Scratch scratch;
    packet(scratch / "A.QWK", "1", "ONE", [](Entries&) {});
    packet(scratch / "B.QWK", "2", "ONE", [](Entries&) {});

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root);

    EXPECT_EQ(result.out, banner + indexLine + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 2));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
}

// A carried file of more than 64 MiB is left out with its warning; one of exactly 64 MiB is carried.
TEST(ExtraFilesRunTest, CarriedFileOverSixtyFourMebibytesIsLeftOut)
{
    Scratch scratch;
    std::vector<PacketEntries> sources(2);
    sources[0] = packet(scratch / "A.QWK", "1", "ONE", [](Entries&) {});
    sources[1] = packet(scratch / "B.QWK", "2", "ONE", [](Entries& e) {
        e["BLT-1.TXT"] = std::string(64 << 20, 'b');
        e["NEWFILES.DAT"] = std::string((64 << 20) + 1, 'n');
        e["DOOR.ID"] = "DOOR = B\r\n";
    });
    sources[1].erase("NEWFILES.DAT");

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root);

    EXPECT_EQ(result.out, banner + indexLine + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 2));
    EXPECT_EQ(result.err, fatalLine("Warning: NEWFILES.DAT of B.QWK is larger than 64 MiB and is left out."));
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> messages = {zipEntry(scratch / "A.QWK", "MESSAGES.DAT"),
                                               zipEntry(scratch / "B.QWK", "MESSAGES.DAT")};
    Entries made = zipEntries(scratch / "NEW.qwk");
    made.erase("MESSAGES.DAT");
    EXPECT_TRUE(made == expectedPacketFiles(sources, messages, ""));
    EXPECT_EQ(made.count("NEWFILES.DAT"), 0u);
    EXPECT_EQ(made["BLT-1.TXT"].size(), 64u << 20);
}

// Two hundred central records pointing at one bulletin's local header (a few KB that would write
// 200 MiB): pkunzip.exe refuses the archive before it writes anything, and so the run stops at
// its first extraction.
TEST(ExtraFilesRunTest, OverlappingEntriesAreRefusedBeforeAnythingIsWritten)
{
    Scratch scratch;
    packet(scratch / "BOMB.QWK", "1", "ONE", [](Entries& e) { e["BLT-1.TXT"] = std::string(1 << 20, '\0'); });
    std::string bytes = readFile(scratch / "BOMB.QWK");
    ASSERT_TRUE(zipbytes::repeatRecord(bytes, "BLT-1.TXT", 200));
    writeFile(scratch / "BOMB.QWK", bytes);
    ASSERT_LT(bytes.size(), 32u << 10);
    fs::create_directory(scratch / "out");

    const RunResult alone = pkunzip({"-o", "BOMB.QWK", "out/"}, scratch.root);

    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.err.rfind("pkunzip.exe: cannot open archive BOMB.QWK: entry ", 0), 0u) << alone.err;
    EXPECT_TRUE(alone.err.ends_with(" overlap\n")) << alone.err;
    EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'), 1) << alone.err;
    EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});

    const RunResult merge = runZorvak({"NEW", "BOMB.QWK"}, scratch.root);

    EXPECT_EQ(merge.out, banner);
    EXPECT_EQ(merge.err, alone.err + fatalLine("Error extracting first mail packet, BOMB.QWK"));
    EXPECT_EQ(merge.exitCode, 1);
    EXPECT_EQ(listDirectory(scratch / newDir), std::vector<std::string>{});
    EXPECT_EQ(listDirectory(scratch / oldDir), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
    EXPECT_TRUE(readFile(scratch / "BOMB.QWK") == bytes);
}

// An archive that is no regular file is refused at once: a FIFO without a writer never blocks.
TEST(ExtraFilesRunTest, FifoArchiveIsRefusedAtOnce)
{
    Scratch scratch;
    ASSERT_EQ(::mkfifo((scratch / "B.QWK").c_str(), 0644), 0);
    fs::create_directory(scratch / "out");

    const RunResult result = pkunzip({"-o", "B.QWK", "out/"}, scratch.root, endedAfter(std::chrono::seconds(20)));

    EXPECT_EQ(result.signal, 0) << "pkunzip.exe blocked on the FIFO";
    EXPECT_EQ(result.err, "pkunzip.exe: cannot open archive B.QWK: not a regular file\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});
}

// pkunzip.exe's exit codes: 0 when every spec matched and every match was extracted, 11 when a
// spec matched nothing (named only when none matched), 1 when a match could not be extracted,
// 2 for a wrong command line.
TEST(ExtraFilesRunTest, PkunzipExitCodesSayWhatHappened)
{
    Scratch scratch;
    writeZip(scratch / "A.ZIP", {{"CONTROL.DAT", "control"}, {"DOOR.ID", "door"}, {"NEWFILES.DAT", "new files"}});
    std::string bytes = readFile(scratch / "A.ZIP");
    ASSERT_TRUE(zipbytes::forEachRecord(bytes, "DOOR.ID", [&](std::size_t central, std::size_t local) {
        bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 1);
        bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 1);
    }));
    writeFile(scratch / "A.ZIP", bytes);
    const std::string usage = "usage: pkunzip.exe [-o] archive [filespec ...] [targetdir/]";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
        std::vector<std::string> extracted;
    };
    const std::vector<Case> cases = {
        {{"-o", "A.ZIP", "control.dat", "NEW*.*", "out/"}, 0, "", {"CONTROL.DAT", "NEWFILES.DAT"}},
        {{"-o", "A.ZIP", "control.dat", "BLT-*.*", "HEADERS.DAT", "out/"}, 11, "", {"CONTROL.DAT"}},
        {{"-o", "A.ZIP", "BLT-*.*", "HEADERS.DAT", "out/"},
         11,
         "pkunzip.exe: no entry of A.ZIP matches BLT-*.*, HEADERS.DAT\n",
         {}},
        {{"-o", "A.ZIP", "control.dat", "door.id", "BLT-*.*", "out/"},
         1,
         "pkunzip.exe: cannot extract DOOR.ID: its data does not match its CRC\n",
         {"CONTROL.DAT"}},
        {{"-x", "A.ZIP", "out/"}, 2, "pkunzip.exe: unknown option -x; " + usage + "\n", {}},
        {{"-o"}, 2, "pkunzip.exe: no archive named; " + usage + "\n", {}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        fs::remove_all(scratch / "out");
        fs::create_directory(scratch / "out");

        const RunResult result = pkunzip(c.arguments, scratch.root);

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(listDirectory(scratch / "out"), c.extracted);
    }
}

// Names become the host's (UTF-8 on POSIX): bytes of code page 437 unless the entry's UTF-8 flag
// is set, even when they happen to read as UTF-8.
TEST(ExtraFilesRunTest, EntryNamesAreCodePage437UnlessFlaggedUtf8)
{
    Scratch scratch;
    // libzip flags the names that read as UTF-8; the flag of the second is cleared below.
    writeZip(scratch / "N.ZIP", {{"\x8E\x81\x94Q.TXT", "cp437"}, {"\xC3\x84" "B.TXT", "unflagged"}, {"\xC3\x84" "F.TXT", "flagged"}});
    std::string bytes = readFile(scratch / "N.ZIP");
    ASSERT_TRUE(zipbytes::forEachRecord(bytes, "\xC3\x84" "B.TXT", [&](std::size_t central, std::size_t local) {
        bytes[central + 9] = static_cast<char>(bytes[central + 9] & ~0x08);
        bytes[local + 7] = static_cast<char>(bytes[local + 7] & ~0x08);
    }));
    writeFile(scratch / "N.ZIP", bytes);
    fs::create_directory(scratch / "out");

    const RunResult result = pkunzip({"N.ZIP", "out/"}, scratch.root);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // "ÄüöQ.TXT", "├äB.TXT" and "ÄF.TXT".
    EXPECT_EQ(readFile(scratch / "out" / "\xC3\x84\xC3\xBC\xC3\xB6Q.TXT"), "cp437");
    EXPECT_EQ(readFile(scratch / "out" / "\xE2\x94\x9C\xC3\xA4" "B.TXT"), "unflagged");
    EXPECT_EQ(readFile(scratch / "out" / "\xC3\x84" "F.TXT"), "flagged");
    EXPECT_EQ(listDirectory(scratch / "out").size(), 3u);
}

} // namespace
} // namespace e2e
