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

// PATH as Windows writes it: ";" between folders, "\" or "/" in them, a trailing "\".
TEST(WindowsRunTest, PathSearchFindsTheArchiversAsWindowsDoes)
{
    const std::string bin = binDir().string();
    const std::vector<std::string> paths = {"C:\\nowhere;" + bin, bin + "\\", withSlashes(bin), ";;" + bin + ";C:\\nowhere"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Scratch scratch;
        const std::vector<fs::path> sources = {smallPacket(scratch / "A.QWK", "6"), smallPacket(scratch / "B.QWK", "7")};
        MergeOptions options;
        options.path = path;
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);
    }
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
        const RunResult result =
            run(binProgram("zorvak"), {binProgram("zorvak").string(), "NEW", "A.QWK", "B.QWK"}, scratch.root,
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
// it would cut. pkunzip.exe refuses each before it writes anything.
TEST(WindowsRunTest, ExtractionRefusesNamesWindowsWouldTakeForSomethingElse)
{
    for (const char* name : {"C:EVIL.DAT", "MESSAGES.DAT:hidden", "CON", "nul.dat", "COM1.TXT", "TRAIL.", "a|b.dat"}) {
        SCOPED_TRACE(name);
        Scratch scratch;
        fs::create_directory(scratch / "out");
        writeZip(scratch / "X.ZIP", {{name, "payload"}, {"GOOD.DAT", "good"}});
        const RunResult result = run(binDir() / "pkunzip.exe", {"pkunzip.exe", "-o", "X.ZIP", "out\\"}, scratch.root, {});
        EXPECT_NE(result.exitCode, 0) << result.err;
        EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"X.ZIP", "out"}));
    }
}

} // namespace
} // namespace e2e
