// tests/e2e/usageTest.cpp
// Whole runs that end before any work: the usage text, help, version and a missing archiver.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(UsageRunTest, UsageTextHelpAndVersion)
{
    const std::string usage = banner + eol + "Program to concatenate two or more QWK files into one." + eol + eol
                              + "Syntax: " + binProgram("zorvak").string() + " [-dworkpath] [--keep-duplicates] newqwk oldqwk1 [oldqwk2 ...]" + eol
                              + "        " + binProgram("zorvak").string() + " [-dworkpath] --split-replies newqwk repfile" + eol;
    struct Case {
        std::vector<std::string> params;
        Console console;
        int exitCode;
    };
    const Case cases[] = {
        {{}, {usage, ""}, 1},
        {{"NEW"}, {usage, ""}, 1},
        {{"--help"}, {usage, ""}, 0},
        {{"-h"}, {usage, ""}, 0},
        // The banner line alone, for a script to read.
        {{"--version"}, {banner.substr(eol.size()), ""}, 0},
        {{"-H"}, {usage, ""}, 1},
        {{"--Version"}, {usage, ""}, 1},
        // Not alone: an option like any other, passed over; NEW names the new packet.
        {{"--help", "NEW"}, {banner, fatalLine("Error: You did not specify enough QWK filenames on the command line.")}, 1},
        {{"--version", "NEW"}, {banner, fatalLine("Error: You did not specify enough QWK filenames on the command line.")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.empty() ? "no parameter" : c.params[0] + " and " + std::to_string(c.params.size() - 1) + " more");
        Scratch scratch;
        const RunResult result = runZorvak(c.params, scratch.root);
        EXPECT_EQ(consoleOf(result), c.console);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(listDirectory(scratch.root).empty());
    }
}

TEST(UsageRunTest, ArchiverNowhereOnPathIsFatalErrorEightBeforeAnythingIsMade)
{
    Scratch scratch;
    fs::create_directory(scratch / "emptybin");
    fs::create_directory(scratch / "run");
    // Zorvak alone in its folder: Windows looks beside it first.
    fs::create_directory(scratch / "alone");
    RunControl control;
    control.program = scratch / "alone" / binProgram("zorvak").filename();
    fs::copy_file(binProgram("zorvak"), control.program);
    const RunResult result = runZorvak({"NEW", "A.QWK"}, scratch / "run", (scratch / "emptybin").string(), control);
    EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Cannot find archive utility, make sure it is somewhere on your PATH.")}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(listDirectory(scratch / "run").empty());
}

} // namespace
} // namespace e2e
