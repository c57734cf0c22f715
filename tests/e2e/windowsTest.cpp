// tests/e2e/windowsTest.cpp
// Whole runs of what Windows does differently: drive letters, "\" and "/", any case, PATH, archivers beside.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

fs::path realPacket(const std::string& relative)
{
    return sourceDir() / ".." / "shared" / "real-packets" / relative;
}

std::string withSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

fs::path smallPacket(const fs::path& path, const std::string& seed)
{
    makePacket(path, {"--messages", "5", "--blocks", "2", "--conferences", "3", "--seed", seed, "--board", "W" + seed});
    return path;
}

// zorvak.exe alone in a folder of its own under the scratch directory, so that the archivers
// come from the current folder or PATH, not from beside it.
fs::path zorvakAlone(const Scratch& scratch)
{
    fs::create_directory(scratch / "prog");
    fs::copy_file(binProgram("zorvak"), scratch / "prog" / "zorvak.exe");
    return scratch / "prog" / "zorvak.exe";
}

// The archivers in the current directory and nowhere on PATH, as a user who unpacked all three
// programs into one folder runs them; three real packets of other boards.
TEST(WindowsRunTest, RealPacketsMergeWithTheArchiversInTheCurrentDirectory)
{
    Scratch scratch;
    std::vector<fs::path> sources;
    for (const char* relative :
         {"vision3-personal/VISION3.QWK", "vision3-testbbs/TESTBBS.QWK", "synchronet-hispamsx/HISPAMSX.qwk"}) {
        if (!fs::exists(realPacket(relative)))
            GTEST_SKIP() << "the real packets are not beside the project";
        sources.push_back(scratch / fs::path(relative).filename());
        fs::copy_file(realPacket(relative), sources.back());
    }
    for (const char* archiver : {"pkunzip.exe", "pkzip.exe"})
        fs::copy_file(binDir() / archiver, scratch / archiver);
    fs::create_directory(scratch / "emptybin");
    MergeOptions options;
    options.path = (scratch / "emptybin").string();
    options.control.program = zorvakAlone(scratch);
    expectMerge(scratch, {"NEW", "VISION3.QWK", "TESTBBS.QWK", "HISPAMSX.qwk"}, sources, options);
}

// "in\*": the real packets when they are beside the project, else packets of our own, in name
// order ignoring case.
TEST(WindowsRunTest, PatternWithBackslashTakesTheFolderInNameOrder)
{
    Scratch scratch;
    fs::create_directory(scratch / "in");
    std::vector<fs::path> sources;
    const char* real[] = {"synchronet-hispamsx/HISPAMSX.qwk", "vision3-testbbs/TESTBBS.QWK", "vision3-personal/VISION3.QWK"};
    if (fs::exists(realPacket(real[0])) && fs::exists(realPacket(real[1])) && fs::exists(realPacket(real[2]))) {
        for (const char* relative : real) {
            sources.push_back(scratch / "in" / fs::path(relative).filename());
            fs::copy_file(realPacket(relative), sources.back());
        }
    } else {
        sources = {smallPacket(scratch / "in" / "a1.qwk", "1"), smallPacket(scratch / "in" / "A2.QWK", "2"),
                   smallPacket(scratch / "in" / "a3.Qwk", "3")};
    }
    MergeOptions options;
    options.newPacket = "ALL.qwk";
    expectMerge(scratch, {"ALL", "in\\*"}, sources, options);
}

// Names as Windows takes them: a drive letter, "\" or "/" between the parts, letters in any case.
TEST(WindowsRunTest, DriveLettersEitherSeparatorAndAnyCaseNameTheSameFiles)
{
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const Scratch&)> params;
        std::string newPacket;
    };
    const std::vector<Case> cases = {
        {"full paths with the drive letter",
         [](const Scratch& s) {
             return std::vector<std::string>{(s / "NEW").string(), (s / "A.QWK").string(), (s / "B.QWK").string()};
         },
         "NEW.qwk"},
        {"full paths with \"/\"",
         [](const Scratch& s) {
             return std::vector<std::string>{"NEW", withSlashes((s / "A.QWK").string()), withSlashes((s / "B.QWK").string())};
         },
         "NEW.qwk"},
        {"names in other case",
         [](const Scratch&) { return std::vector<std::string>{"new", "a.qwk", "b"}; },
         "new.qwk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "4"), smallPacket(scratch / "B.QWK", "5")};
        MergeOptions options;
        options.newPacket = c.newPacket;
        expectMerge(scratch, c.params(scratch), sources, options);
    }
}

// PATH as Windows writes it: ";" between folders, "\" or "/" in them, a trailing "\", a folder
// between double quotes (as one with a blank is often written).
TEST(WindowsRunTest, PathSearchFindsTheArchiversAsWindowsDoes)
{
    const std::string bin = binDir().string();
    const std::vector<std::string> paths = {"C:\\nowhere;" + bin, bin + "\\", withSlashes(bin), ";;" + bin + ";C:\\nowhere",
                                            "\"" + bin + "\"", "\"C:\\no where\";\"" + bin + "\\\";C:\\nowhere",
                                            "\"C:\\a;b\";" + bin};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "6"), smallPacket(scratch / "B.QWK", "7")};
        MergeOptions options;
        options.path = path;
        options.control.program = zorvakAlone(scratch);
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);
    }
}

// The archivers shipped beside zorvak.exe come first, so a pkunzip.exe that a site sent into the
// download folder where Zorvak runs does not run; with none beside it, the current folder's does.
TEST(WindowsRunTest, ArchiversBesideZorvakComeBeforeTheCurrentFolderAndPath)
{
    struct Case {
        const char* what;
        bool shippedBeside;
    };
    for (const Case& c : {Case{"the shipped ones beside zorvak.exe", true}, Case{"none beside zorvak.exe", false}}) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "20"), smallPacket(scratch / "B.QWK", "21")};
        const fs::path zorvak = zorvakAlone(scratch);
        // The one in the current folder records that it ran and fails.
        fs::copy_file(binDir() / "windowsfake.exe", scratch / "pkunzip.exe");
        fs::create_directory(scratch / "fakes");
        fs::copy_file(binDir() / "windowsfake.exe", scratch / "fakes" / "pkunzip.exe");
        fs::copy_file(binDir() / "windowsfake.exe", scratch / "fakes" / "pkzip.exe");
        const std::string record = (scratch / "ran.txt").string();
        if (c.shippedBeside) {
            for (const char* archiver : {"pkunzip.exe", "pkzip.exe"})
                fs::copy_file(binDir() / archiver, scratch / "prog" / archiver);
            MergeOptions options;
            options.path = (scratch / "fakes").string();
            options.control.program = zorvak;
            options.control.environment = {"ZORVAK_FAKE_ARGS=" + record, "ZORVAK_FAKE_EXIT=1"};
            expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);
            EXPECT_FALSE(fs::exists(record));
        } else {
            RunControl control;
            control.program = zorvak;
            control.environment = {"ZORVAK_FAKE_ARGS=" + record, "ZORVAK_FAKE_EXIT=1"};
            const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, (scratch / "fakes").string(), control);
            EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error extracting first mail packet, A.QWK")}));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(fs::exists(record));
            EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
        }
    }
}

// What a browser saved carries a Zone.Identifier stream (under wine a file of that name, which
// the wine calls open as Windows opens the stream): an archiver or a zorvak.cfg with zone 3 or 4
// is passed over as if absent, one with another zone is used.
TEST(WindowsRunTest, DownloadedArchiverOrSettingsArePassedOver)
{
    const char* zones[] = {"3", "4", "2", "0"};
    for (const char* zone : zones) {
        const bool download = std::string(zone) == "3" || std::string(zone) == "4";
        const std::string mark = std::string("[ZoneTransfer]\r\nZoneId=") + zone + "\r\nHostUrl=https://bbs.example/x\r\n";
        {
            SCOPED_TRACE(std::string("zorvak.cfg of zone ") + zone);
            Scratch scratch;
            const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "22"), smallPacket(scratch / "B.QWK", "23")};
            writeFile(scratch / "zorvak.cfg", "decompress = planted.exe -o\r\n");
            writeFile(scratch / "zorvak.cfg:Zone.Identifier", mark);
            if (download) {
                expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources);
            } else {
                const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root);
                EXPECT_EQ(consoleOf(result),
                          (Console{banner, fatalLine("Cannot find archive utility, make sure it is somewhere on your PATH.")}));
                EXPECT_EQ(result.exitCode, 1);
            }
        }
        {
            SCOPED_TRACE(std::string("pkunzip.exe of zone ") + zone);
            Scratch scratch;
            const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "24"), smallPacket(scratch / "B.QWK", "25")};
            fs::copy_file(binDir() / "windowsfake.exe", scratch / "pkunzip.exe");
            writeFile(scratch / "pkunzip.exe:Zone.Identifier", mark);
            RunControl control;
            control.program = zorvakAlone(scratch);
            control.environment = {"ZORVAK_FAKE_EXIT=1"};
            const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, binDir().string(), control);
            EXPECT_EQ(result.exitCode, download ? 0 : 1) << result.out << result.err;
            EXPECT_EQ(fs::exists(scratch / "NEW.qwk"), download);
        }
    }
}

// A batch file as the decompressor gets every word between quotes, so cmd.exe runs nothing
// that a packet's name spells; a word it cannot be trusted with stops the run before it starts.
TEST(WindowsRunTest, BatchDecompressorGetsEachWordWholeOrDoesNotRun)
{
    const std::string forward = "@\"" + binDir().string() + "\\pkunzip.exe\" %*\r\n";
    for (const char* name : {"A&md;PWNED&.QWK", "x^(1),2;3=4 !PATH!&.QWK"}) {
        SCOPED_TRACE(name);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / name, "26"), smallPacket(scratch / "B.QWK", "27")};
        writeFile(scratch / "unz.bat", forward);
        MergeOptions options;
        options.config = "decompress = unz.bat -o\r\n";
        expectMerge(scratch, {"NEW", name, "B.QWK"}, sources, options);
        EXPECT_FALSE(fs::exists(scratch / "PWNED"));
    }
    for (const char* name : {"A%PATH%.QWK", "B%.QWK"}) {
        SCOPED_TRACE(name);
        Scratch scratch;
        smallPacket(scratch / name, "28");
        smallPacket(scratch / "B.QWK", "29");
        writeFile(scratch / "unz.bat", "@echo ran> ran.txt\r\n" + forward);
        writeFile(scratch / "zorvak.cfg", "decompress = unz.bat -o\r\n");
        const RunResult result = runZorvak({"NEW", name, "B.QWK"}, scratch.root);
        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine(std::string("Error extracting first mail packet, ") + name)}));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(scratch / "ran.txt"));
        EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
    }
}

// Names outside the ANSI code page: a folder on the command line, the current folder (so the
// work folders and every archiver's words), a message that names them.
TEST(WindowsRunTest, NamesOutsideTheAnsiCodePageWorkEverywhere)
{
    Scratch scratch;
    const fs::path mail = scratch / utf8Path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0"); // Почта
    fs::create_directory(mail);
    const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "30"), smallPacket(scratch / "B.QWK", "31")};
    fs::copy_file(sources[0], mail / "A.QWK");
    fs::copy_file(sources[1], mail / utf8Path("\xC3\x84\xC3\xBC\xC3\xB6.QWK")); // Äüö.QWK
    expectMerge(scratch, {"NEW", utf8Text(mail / "A.QWK"), "B.QWK"}, {mail / "A.QWK", sources[1]});

    // The new packet inside it, made from its own folder.
    Scratch inside;
    const fs::path folder = inside / utf8Path("\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0");
    fs::create_directory(folder);
    fs::copy_file(sources[0], folder / "A.QWK");
    fs::copy_file(mail / utf8Path("\xC3\x84\xC3\xBC\xC3\xB6.QWK"), folder / utf8Path("\xC3\x84\xC3\xBC\xC3\xB6.QWK"));
    RunResult result = runZorvak({"NEW", "A.QWK", "\xC3\x84\xC3\xBC\xC3\xB6.QWK"}, folder);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(listDirectory(folder), (std::vector<std::string>{"A.QWK", "NEW.qwk", "\xC3\x84\xC3\xBC\xC3\xB6.QWK"}));

    // A message, and its reason line, name the packet in UTF-8, byte for byte.
    result = runZorvak({"NEW", utf8Text(mail / "Z.QWK"), "B.QWK"}, scratch.root);
    EXPECT_EQ(consoleOf(result),
              (Console{banner, fatalBecause("Error extracting first mail packet, " + utf8Text(mail / "Z.QWK"),
                                            utf8Text(mail / "Z.QWK"), "no such file")}));
    EXPECT_EQ(result.exitCode, 1);
}

// Entry names outside ASCII come out under their own names, and pkzip.exe packs such a file under
// its name.
TEST(WindowsRunTest, EntryNamesOutsideAsciiAreWrittenUnderTheirOwnNames)
{
    const std::string name = "\xC3\x84\xC3\xBC\xC3\xB6Q.TXT"; // ÄüöQ.TXT
    const std::string cyrillic = "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0.DAT"; // Почта.DAT
    Scratch scratch;
    fs::create_directory(scratch / "out");
    writeZip(scratch / "X.ZIP", {{name, "umlauts"}, {cyrillic, "cyrillic"}, {"GOOD.DAT", "good"}});
    RunResult result = run(binDir() / "pkunzip.exe", {"pkunzip.exe", "-o", "X.ZIP", "out\\"}, scratch.root, {});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(listDirectory(scratch / "out"), (std::vector<std::string>{"GOOD.DAT", name, cyrillic}));
    EXPECT_EQ(readFile(scratch / "out" / utf8Path(name)), "umlauts");

    result = run(binDir() / "pkzip.exe", {"pkzip.exe", "Y.ZIP", "out\\" + cyrillic}, scratch.root, {});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(zipEntry(scratch / "Y.ZIP", cyrillic), "cyrillic");
}

// A decompressor that Ctrl-C ended (or a fault, or an exit code) stops the run with the step's error.
TEST(WindowsRunTest, ArchiverEndedByCtrlCOrAFaultGivesTheStepsFatalError)
{
    for (const char* code : {"0xC000013A", "0xC0000005", "1"}) {
        SCOPED_TRACE(code);
        Scratch scratch;
        smallPacket(scratch / "A.QWK", "8");
        smallPacket(scratch / "B.QWK", "9");
        fs::create_directory(scratch / "fakes");
        fs::copy_file(binDir() / "windowsfake.exe", scratch / "fakes" / "pkunzip.exe");
        const fs::path zorvak = zorvakAlone(scratch);
        const RunResult result =
            run(zorvak, {zorvak.string(), "NEW", "A.QWK", "B.QWK"}, scratch.root,
                {"PATH=" + (scratch / "fakes").string() + ";" + binDir().string(), std::string("ZORVAK_FAKE_EXIT=") + code});
        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error extracting first mail packet, A.QWK")})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
    }
}

// No standard handles at all, or a console that nobody reads: Windows's counterparts of closed
// descriptors and of SIGPIPE. The run makes its packet all the same.
TEST(WindowsRunTest, RunWithoutStandardHandlesOrWithAGoneReaderMakesItsPacket)
{
    struct Case {
        const char* what;
        RunControl control;
    };
    RunControl none;
    none.closedDescriptors = {0, 1, 2};
    RunControl gone;
    gone.outputReaderGone = true;
    const Case cases[] = {{"no standard handles", none}, {"a pipe whose reader is gone", gone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "10"), smallPacket(scratch / "B.QWK", "11")};
        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, "", c.control);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(sameBytes(zipEntry(scratch / "NEW.qwk", "MESSAGES.DAT"),
                              expectedMessages({packetEntries(sources[0]), packetEntries(sources[1])},
                                               {zipEntry(sources[0], "MESSAGES.DAT"), zipEntry(sources[1], "MESSAGES.DAT")})));
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk"}));
    }
}

// Entry names that Windows would take for something else: a drive or a stream, a device, a name
// it would cut. pkunzip.exe skips each with a line naming it and extracts the others (exit 1).
TEST(WindowsRunTest, ExtractionSkipsNamesWindowsWouldTakeForSomethingElse)
{
    for (const char* name : {"C:EVIL.DAT", "MESSAGES.DAT:hidden", "CON", "nul.dat", "COM1.TXT", "TRAIL.", "a|b.dat"}) {
        SCOPED_TRACE(name);
        Scratch scratch;
        fs::create_directory(scratch / "out");
        writeZip(scratch / "X.ZIP", {{name, "payload"}, {"GOOD.DAT", "good"}});
        const RunResult result = run(binDir() / "pkunzip.exe", {"pkunzip.exe", "-o", "X.ZIP", "out\\"}, scratch.root, {});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
        EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{"GOOD.DAT"});
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"X.ZIP", "out"}));
    }
}

} // namespace
} // namespace e2e
