// tests/e2e/usageTest.cpp
// Whole runs that end before any work: the usage text and a missing archiver.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(UsageRunTest, FewerThanTwoParametersShowUsageAndExitOne)
{
    for (const std::vector<std::string>& params : {std::vector<std::string>{}, std::vector<std::string>{"NEW"}}) {
        Scratch scratch;
        const RunResult result = runZorvak(params, scratch.root);
        const std::string argv0 = (binDir() / "zorvak").string();
        EXPECT_EQ(result.out, "\r\nZorvak 1.0.0 - joins two or more QWK mail packets into one\r\n"
                              "\r\nProgram to concatenate two or more QWK files into one.\r\n"
                              "\r\nSyntax: " + argv0 + " [-dworkpath] newqwk oldqwk1 [oldqwk2 ...]\r\n")
            << params.size() << " parameters";
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(listDirectory(scratch.root).empty());
    }
}

TEST(UsageRunTest, ArchiverNowhereOnPathIsFatalErrorEightBeforeAnythingIsMade)
{
    Scratch scratch;
    fs::create_directory(scratch / "emptybin");
    fs::create_directory(scratch / "run");
    const RunResult result = runZorvak({"NEW", "A.QWK"}, scratch / "run", (scratch / "emptybin").string());
    EXPECT_EQ(result.out, banner + fatalLine("Cannot find archive utility, make sure it is somewhere on your PATH."));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(listDirectory(scratch / "run").empty());
}

} // namespace
} // namespace e2e
