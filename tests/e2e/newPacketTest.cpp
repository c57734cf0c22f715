// tests/e2e/newPacketTest.cpp
// Whole runs over an existing packet of the new name: replaced whole, or put back when packing fails.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace e2e {
namespace {

void packet(const fs::path& path, const std::string& seed, const std::string& conferences)
{
    // CONTROL.DAT names no user: the work directories hold no PERSONAL.NDX.
    makePacket(path, {"--messages", "6", "--blocks", "2", "--spread", "--conferences", conferences, "--seed", seed, "--user", ""});
}

// WEEK.QWK made by an earlier run of zorvak from a packet of many conferences, so that it holds
// index files this run's sources do not give.
void earlierRun(const Scratch& scratch)
{
    makePacket(scratch / "MANY.QWK", {"--messages", "40", "--conferences", "12", "--seed", "9"});
    const RunResult first = runZorvak({"WEEK.QWK", "MANY.QWK"}, scratch.root);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    fs::remove(scratch / "MANY.QWK");
    // More than MESSAGES.DAT, CONTROL.DAT and the five index files the later sources can give.
    EXPECT_GT(zipEntries(scratch / "WEEK.QWK").size(), 7u);
}

struct ReplaceCase {
    const char* what;
    std::function<void(const Scratch&)> setup;
    std::vector<std::string> params;
    std::vector<std::string> sources; // in merge order
    std::string newPacket;            // the file the run makes
    std::vector<std::string> after;   // the scratch directory afterwards
};

TEST(NewPacketRunTest, ExistingPacketIsReplacedByExactlyWhatTheRunMade)
{
    const auto sources = [](const Scratch& s) {
        packet(s / "A.QWK", "1", "2");
        packet(s / "B.QWK", "2", "3");
    };
    const ReplaceCase cases[] = {
        {"second run over the packet of an earlier one",
         [&](const Scratch& s) {
             earlierRun(s);
             sources(s);
         },
         {"WEEK.QWK", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "WEEK.QWK", {"A.QWK", "B.QWK", "WEEK.QWK"}},
        {"the earlier packet named in another case: the new one is named as typed",
         [&](const Scratch& s) {
             earlierRun(s);
             sources(s);
         },
         {"week", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "week.qwk", {"A.QWK", "B.QWK", "week.qwk"}},
        {"merging into the first source", sources, {"A.QWK", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "A.QWK",
         {"A.QWK", "B.QWK"}},
        {"merging into the last source", sources, {"B.QWK", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "B.QWK",
         {"A.QWK", "B.QWK"}},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        c.setup(scratch);
        std::vector<fs::path> sourcePaths;
        for (const std::string& name : c.sources)
            sourcePaths.push_back(scratch / name);
        MergeOptions options;
        options.newPacket = c.newPacket;
        expectMerge(scratch, c.params, sourcePaths, options);
        EXPECT_EQ(listDirectory(scratch.root), c.after);
    }
}

// The run directory holds the packets and the work directories; fake compressors live beside it.
fs::path runDir(const Scratch& scratch)
{
    return scratch / "run";
}

struct FailureCase {
    const char* what;
    std::string compressor; // the body of a pkzip.exe first on PATH; empty: the real one
    std::string newName;    // as typed
    std::map<std::string, std::string> alsoThere; // files in the run directory before the run
    bool killed;            // zorvak itself is killed while the compressor runs
    std::string reason;     // the reason line of the checks before the first extraction; empty: none
    std::vector<std::string> after;
    std::string oldPacketAt; // where the old packet's bytes are afterwards
};

TEST(NewPacketRunTest, FailedPackingLeavesTheExistingPacketAsItWasAndNothingElse)
{
    const std::string leftOver = "the only copy of a packet, set aside by a run that was killed";
    const FailureCase cases[] = {
        {"compressor that fails without writing",
         "exit 1\n",
         "WEEK",
         {},
         false,
         "",
         {"A.QWK", "B.QWK", "WEEK.qwk"},
         "WEEK.qwk"},
        {"compressor that writes half a packet in place and fails",
         "printf 'PK\\003\\004half' > \"$2\"\nexit 1\n",
         "WEEK",
         {},
         false,
         "",
         {"A.QWK", "B.QWK", "WEEK.qwk"},
         "WEEK.qwk"},
        {"compressor killed by a signal",
         "kill -KILL $$\n",
         "WEEK",
         {},
         false,
         "",
         {"A.QWK", "B.QWK", "WEEK.qwk"},
         "WEEK.qwk"},
        {"set-aside file of a killed run still there: nothing is extracted",
         "",
         "WEEK",
         {{"WEEK.qwk.!!!old", leftOver}},
         false,
         "WEEK.qwk.!!!old is there from a run that was stopped: keep the packet you want, delete or rename the other",
         {"A.QWK", "B.QWK", "WEEK.qwk", "WEEK.qwk.!!!old"},
         "WEEK.qwk"},
        // Typed "week", the packet is WEEK.qwk; once it is set aside the name would reach the twin.
        {"a twin whose name differs only in case",
         "",
         "week",
         {{"Week.qwk", "a twin"}},
         false,
         "Week.qwk has the same name but for case",
         {"A.QWK", "B.QWK", "WEEK.qwk", "Week.qwk"},
         "WEEK.qwk"},
        // Only a kill leaves the set-aside packet, and the lock file, which the next run takes over.
        {"zorvak killed while the compressor runs",
         "kill -KILL $PPID\n",
         "WEEK",
         {},
         true,
         "",
         {newDir, "A.QWK", "B.QWK", "WEEK.qwk.!!!lock", "WEEK.qwk.!!!old"},
         "WEEK.qwk.!!!old"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        fs::create_directory(runDir(scratch));
        fs::create_directory(scratch / "fakes");
        packet(runDir(scratch) / "A.QWK", "1", "1");
        packet(runDir(scratch) / "B.QWK", "2", "1");
        writeZip(runDir(scratch) / "WEEK.qwk", {{"MESSAGES.DAT", std::string(256, ' ')}, {"007.NDX", "older"}});
        for (const auto& [name, data] : c.alsoThere)
            writeFile(runDir(scratch) / name, data);
        if (!c.compressor.empty())
            writeScript(scratch / "fakes" / "pkzip.exe", c.compressor);
        const std::string oldPacket = readFile(runDir(scratch) / "WEEK.qwk");
        const std::string sourceA = readFile(runDir(scratch) / "A.QWK");
        const std::string sourceB = readFile(runDir(scratch) / "B.QWK");

        const RunResult result = runZorvak({c.newName, "A.QWK", "B.QWK"}, runDir(scratch),
                                           (scratch / "fakes").string() + ":" + binDir().string());
        if (c.killed) {
            EXPECT_EQ(result.out, banner + indexLine) << result.err;
            EXPECT_EQ(result.signal, SIGKILL);
        } else {
            const std::string message = "Error compressing the new combined mail packet, " + c.newName + ".qwk.";
            EXPECT_EQ(consoleOf(result), c.reason.empty()
                                             ? (Console{banner + indexLine, fatalLine(message)})
                                             : (Console{banner, fatalBecause(message, c.newName + ".qwk", c.reason)}))
                << result.err;
            EXPECT_EQ(result.exitCode, 1);
        }
        EXPECT_EQ(listDirectory(runDir(scratch)), c.after);
        EXPECT_TRUE(readFile(runDir(scratch) / c.oldPacketAt) == oldPacket) << "the old packet is not whole";
        for (const auto& [name, data] : c.alsoThere)
            EXPECT_EQ(readFile(runDir(scratch) / name), data) << name;
        EXPECT_TRUE(readFile(runDir(scratch) / "A.QWK") == sourceA);
        EXPECT_TRUE(readFile(runDir(scratch) / "B.QWK") == sourceB);
        if (c.killed) {
            // Everything the run made waits in the work directory.
            EXPECT_EQ(listDirectory(runDir(scratch) / newDir),
                      (std::vector<std::string>{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT"}));
        }
    }
}

} // namespace
} // namespace e2e
