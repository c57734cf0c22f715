// tests/e2e/failureTest.cpp
// Whole runs that end in fatal errors 1 to 7, with what they leave behind.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace e2e {
namespace {

// The run directory holds the packets and the work directories; fake archivers live beside it.
fs::path runDir(const Scratch& scratch)
{
    return scratch / "run";
}

fs::path fakeDir(const Scratch& scratch)
{
    return scratch / "fakes";
}

void smallPacket(const fs::path& path, const std::string& seed)
{
    // CONTROL.DAT names no user: the work directories hold no PERSONAL.NDX.
    makePacket(path, {"--messages", "3", "--blocks", "2", "--spread", "--conferences", "1", "--seed", seed, "--user", ""});
}

// A packet as makepacket writes it, then changed entry by entry.
void alteredPacket(const fs::path& path, const std::function<void(std::map<std::string, std::string>&)>& change)
{
    smallPacket(path, "5");
    std::map<std::string, std::string> entries = zipEntries(path);
    change(entries);
    writeZip(path, entries);
}

// A pkunzip.exe that does `action` (shell) when its last argument, the target directory, matches
// `target` (a case pattern) and hands every other call to the real one.
void fakeDecompressor(const Scratch& scratch, const std::string& target, const std::string& action)
{
    writeScript(fakeDir(scratch) / "pkunzip.exe",
                "PATH=/usr/bin:/bin\nfor last; do :; done\ncase \"$last\" in " + target + ") " + action
                    + ";; esac\nexec '" + (binDir() / "pkunzip.exe").string() + "' \"$@\"\n");
}

struct FailureCase {
    const char* what;
    std::function<void(const Scratch&)> setup;
    std::vector<std::string> params;
    bool indexed; // the index scan ran and wrote its progress line before the failure
    std::string message;
    std::vector<std::string> runDirAfter;
    std::vector<std::string> newDirAfter;
    std::vector<std::string> oldDirAfter;
    std::function<void(const Scratch&)> alsoCheck;
};

// Stands in a message for the run directory's full path, which only the run knows.
const std::string runPlaceholder = "<run>";

std::vector<FailureCase> failureCases()
{
    const auto twoPackets = [](const Scratch& s) {
        smallPacket(runDir(s) / "A.QWK", "1");
        smallPacket(runDir(s) / "B.QWK", "2");
    };
    return {
        {"work directory left over", [](const Scratch& s) { fs::create_directory(runDir(s) / newDir); },
         {"NEW", "A.QWK"}, false, "Error creating temporary work directory.", {newDir}, {}, {}, nullptr},
        {"old work directory left over", [](const Scratch& s) { fs::create_directory(runDir(s) / oldDir); },
         {"NEW", "A.QWK"}, false, "Error creating temporary work directory.", {newDir, oldDir}, {}, {}, nullptr},
        {"work path that does not exist", nullptr, {"-dnowhere", "NEW", "A.QWK"}, false,
         "Error creating temporary work directory.", {}, {}, {}, nullptr},
        {"no source packet", nullptr, {"-x", "NEW"}, false,
         "Error: You did not specify enough QWK filenames on the command line.", {}, {}, {}, nullptr},
        {"first packet missing", nullptr, {"NEW", "MISSING"}, false, "Error extracting first mail packet, MISSING.qwk",
         {newDir, oldDir}, {}, {}, nullptr},
        // Named in full (the old 80-character message had room for 28 of these characters) and
        // with the host's separators, as typed with "\\" or as a pattern expands.
        {"later packet missing, named a few folders deep",
         [](const Scratch& s) { smallPacket(runDir(s) / "A.QWK", "1"); },
         {"NEW", "A.QWK", "mail\\from\\the\\board\\MISSING.QWK"}, false,
         "Error extracting CONTROL.DAT file from mail packet, mail/from/the/board/MISSING.QWK.",
         {newDir, oldDir, "A.QWK"}, {"MESSAGES.DAT"}, {}, nullptr},
        {"pattern that matches only the new packet",
         [](const Scratch& s) { smallPacket(runDir(s) / "ALL.QWK", "1"); }, {"ALL", "ALL*"}, false,
         "Error extracting first mail packet, " + runPlaceholder + "/ALL*.qwk", {newDir, oldDir, "ALL.QWK"}, {}, {},
         nullptr},
        {"pattern that matches nothing", nullptr, {"NEW", "NOMATCH*"}, false,
         "Error extracting first mail packet, " + runPlaceholder + "/NOMATCH*.qwk", {newDir, oldDir}, {}, {}, nullptr},
        {"later packet without CONTROL.DAT",
         [](const Scratch& s) {
             smallPacket(runDir(s) / "A.QWK", "1");
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e.erase("CONTROL.DAT"); });
         },
         {"NEW", "A.QWK", "B.QWK"}, false, "Error extracting CONTROL.DAT file from mail packet, B.QWK.",
         {newDir, oldDir, "A.QWK", "B.QWK"}, {"MESSAGES.DAT"}, {}, nullptr},
        {"later packet without MESSAGES.DAT",
         [](const Scratch& s) {
             smallPacket(runDir(s) / "A.QWK", "1");
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e.erase("MESSAGES.DAT"); });
         },
         {"NEW", "A.QWK", "B.QWK"}, false, "Error extracting message file from mail packet, B.QWK.",
         {newDir, oldDir, "A.QWK", "B.QWK"}, {"CONTROL.DAT", "MESSAGES.DAT"}, {}, nullptr},
        // The last header promises a block the file does not hold: the one chunk comes up short
        // and is not written, and the later file is deleted before the message.
        {"later packet shorter than its headers say",
         [](const Scratch& s) {
             smallPacket(runDir(s) / "A.QWK", "1");
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e["MESSAGES.DAT"].resize(e["MESSAGES.DAT"].size() - 128); });
         },
         {"NEW", "A.QWK", "B.QWK"}, false, "Error concatenating file B.QWK.", {newDir, oldDir, "A.QWK", "B.QWK"},
         {"CONTROL.DAT", "MESSAGES.DAT"}, {},
         [](const Scratch& s) {
             EXPECT_TRUE(sameBytes(readFile(runDir(s) / newDir / "MESSAGES.DAT"),
                                   zipEntry(runDir(s) / "A.QWK", "MESSAGES.DAT")));
         }},
        {"later extraction that leaves no MESSAGES.DAT",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             fakeDecompressor(s, "*work.old*", "exit 0");
         },
         {"NEW", "A.QWK", "B.QWK"}, false, "Error concatenating file B.QWK.", {newDir, oldDir, "A.QWK", "B.QWK"},
         {"CONTROL.DAT", "MESSAGES.DAT"}, {}, nullptr},
        {"compressor failing",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             writeScript(fakeDir(s) / "pkzip.exe", "exit 1\n");
         },
         {"NEW", "A.QWK", "B.QWK"}, true, "Error compressing the new combined mail packet, NEW.qwk.",
         {newDir, "A.QWK", "B.QWK"}, {"000.NDX", "CONTROL.DAT", "MESSAGES.DAT"}, {}, nullptr},
        // A decompressor that reports success without extracting: the run must not go on with a
        // message file that never opened, nor blame a later packet for it.
        {"first extraction that leaves nothing, one source",
         [](const Scratch& s) {
             smallPacket(runDir(s) / "A.QWK", "1");
             fakeDecompressor(s, "*", "exit 0");
         },
         {"NEW", "A.QWK"}, false, "Error extracting first mail packet, A.QWK", {newDir, oldDir, "A.QWK"}, {}, {}, nullptr},
        {"first extraction that leaves nothing, two sources",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             fakeDecompressor(s, "*work.new*", "exit 0");
         },
         {"NEW", "A.QWK", "B.QWK"}, false, "Error extracting first mail packet, A.QWK", {newDir, oldDir, "A.QWK", "B.QWK"},
         {}, {}, nullptr},
    };
}

TEST(FailureRunTest, FatalErrorsShowTheirMessageAndLeaveTheWorkDirectories)
{
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        fs::create_directory(runDir(scratch));
        fs::create_directory(fakeDir(scratch));
        if (c.setup)
            c.setup(scratch);
        const std::string path = fakeDir(scratch).string() + ":" + binDir().string();

        std::string message = c.message;
        if (const std::size_t at = message.find(runPlaceholder); at != std::string::npos)
            message.replace(at, runPlaceholder.size(), fs::canonical(runDir(scratch)).string());

        const RunResult result = runZorvak(c.params, runDir(scratch), path);
        EXPECT_EQ(consoleOf(result), (Console{banner + (c.indexed ? indexLine : ""), fatalLine(message)})) << result.err;
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(listDirectory(runDir(scratch)), c.runDirAfter);
        EXPECT_EQ(listDirectory(runDir(scratch) / newDir), c.newDirAfter);
        EXPECT_EQ(listDirectory(runDir(scratch) / oldDir), c.oldDirAfter);
        if (c.alsoCheck)
            c.alsoCheck(scratch);

        // What a failed run leaves behind stops the next one at once.
        if (fs::exists(runDir(scratch) / newDir)) {
            const RunResult again = runZorvak(c.params, runDir(scratch), path);
            EXPECT_EQ(consoleOf(again), (Console{banner, fatalLine("Error creating temporary work directory.")})) << again.err;
            EXPECT_EQ(again.exitCode, 1);
            EXPECT_EQ(listDirectory(runDir(scratch)), c.runDirAfter);
        }
    }
}

} // namespace
} // namespace e2e
