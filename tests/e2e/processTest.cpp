// tests/e2e/processTest.cpp
// Whole runs started as a host may start them: standard descriptors closed, no reader, odd zorvak.cfg.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace e2e {
namespace {

std::vector<fs::path> twoPackets(const Scratch& scratch)
{
    makePacket(scratch / "A.QWK", {"--messages", "5", "--blocks", "3", "--conferences", "2", "--seed", "21"});
    makePacket(scratch / "B.QWK", {"--messages", "4", "--blocks", "2", "--conferences", "3", "--seed", "22"});
    return {scratch / "A.QWK", scratch / "B.QWK"};
}

// A run that would block or spin is ended after a while, so that the test fails instead of hanging.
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

// A closed standard descriptor would be the number of the first file Zorvak opens (the merged
// MESSAGES.DAT, which then took the console's lines); a console without a reader would end the
// run at its first line. Either way the packet must come out whole, with exit code 0.
TEST(ProcessRunTest, ClosedDescriptorsAndAConsoleWithoutAReaderStillMakeTheWholePacket)
{
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool readerGone;
        bool talkingDecompressor; // a decompressor that writes a line to the console first
    };
    const std::vector<Case> cases = {
        {"standard input closed", {0}, false, false},
        {"standard output closed", {1}, false, false},
        {"standard error closed", {2}, false, false},
        {"all three closed", {0, 1, 2}, false, false},
        {"standard output closed, a decompressor that writes to it", {1}, false, true},
        {"the console's reader gone", {}, true, false},
        {"the console's reader gone, a decompressor that writes to it", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::vector<fs::path> sources = twoPackets(scratch);
        MergeOptions options = personalName("Demo User");
        options.control.closedDescriptors = c.closed;
        options.control.outputReaderGone = c.readerGone;
        const bool outputClosed = c.readerGone || std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
        if (outputClosed)
            options.console = Console{"", options.warnings};
        if (c.talkingDecompressor) {
            fs::create_directory(scratch / "fakes");
            // The shell's own echo: a write that meets no reader ends the shell unless the signal
            // is ignored, as the children inherit it.
            writeScript(scratch / "fakes" / "pkunzip.exe", "PATH=/usr/bin:/bin\necho extracting\nexec '"
                                                                + (binDir() / "pkunzip.exe").string() + "' \"$@\"\n");
            options.path = (scratch / "fakes").string() + ":" + binDir().string();
        }

        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);

        std::vector<std::string> left = {"A.QWK", "B.QWK", "NEW.qwk", "zorvak.cfg"};
        if (c.talkingDecompressor)
            left.insert(left.begin() + 3, "fakes");
        EXPECT_EQ(listDirectory(scratch.root), left);
    }
}

// zorvak.cfg is looked for in the current directory, then (ZORVAK unset) along PATH. One there that
// is not a regular file (a FIFO would block the reading for ever, /dev/zero never end it) counts
// as not found, so the search goes on; ZORVAK naming one gives the defaults.
TEST(ProcessRunTest, ZorvakCfgThatIsNotARegularFileCountsAsNotFound)
{
    enum class Odd { fifo, deviceLink, directory, fifoLink, fileLink };
    struct Case {
        const char* what;
        Odd odd;
        bool alongPath; // the odd entry lies in the first PATH directory, else in the current one
        bool zorvakNamesIt;
        bool pathConfigUsed; // the regular zorvak.cfg in the last PATH directory (personal name) is read
    };
    const std::vector<Case> cases = {
        {"FIFO in the current directory", Odd::fifo, false, false, true},
        {"link to /dev/zero in the current directory", Odd::deviceLink, false, false, true},
        {"directory in the current directory", Odd::directory, false, false, true},
        {"link to /dev/zero along PATH", Odd::deviceLink, true, false, true},
        {"link to a FIFO along PATH", Odd::fifoLink, true, false, true},
        {"ZORVAK names a FIFO", Odd::fifo, true, true, false},
        {"ZORVAK names a link to /dev/zero", Odd::deviceLink, true, true, false},
        // A link to a regular file is a zorvak.cfg like any other: its own (another name) is read.
        {"link to a regular file in the current directory", Odd::fileLink, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const std::vector<fs::path> sources = twoPackets(scratch);
        fs::create_directory(scratch / "first");
        fs::create_directory(scratch / "last");
        const fs::path odd = (c.alongPath ? scratch / "first" : scratch.root) / "zorvak.cfg";
        switch (c.odd) {
        case Odd::fifo:
            ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);
            break;
        case Odd::deviceLink:
            fs::create_symlink("/dev/zero", odd);
            break;
        case Odd::directory:
            fs::create_directory(odd);
            break;
        case Odd::fifoLink:
            ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0644), 0);
            fs::create_symlink(scratch / "fifo", odd);
            break;
        case Odd::fileLink:
            writeFile(scratch / "linked.cfg", "personal=Linked Reader\r\n");
            fs::create_symlink(scratch / "linked.cfg", odd);
            break;
        }
        writeFile(scratch / "last" / "zorvak.cfg", "personal=Demo User\r\n");
        MergeOptions options = personalName(c.pathConfigUsed ? "Demo User" : c.odd == Odd::fileLink ? "Linked Reader" : "");
        // The zorvak.cfg files that count are in place; the one expectMerge writes goes where
        // nothing looks.
        fs::create_directory(scratch / "unread");
        options.configDir = scratch / "unread";
        options.path = (scratch / "first").string() + ":" + (scratch / "last").string() + ":" + binDir().string();
        options.control = endedAfter(std::chrono::seconds(20));
        if (c.zorvakNamesIt)
            options.control.environment = {"ZORVAK=" + odd.string()};

        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);

        // The odd entry as it was, and nothing else beside the new packet.
        std::vector<std::string> left = {"A.QWK", "B.QWK", "NEW.qwk", "first", "last", "unread"};
        if (c.odd == Odd::fifoLink)
            left.push_back("fifo");
        if (c.odd == Odd::fileLink)
            left.push_back("linked.cfg");
        if (!c.alongPath)
            left.push_back("zorvak.cfg");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(listDirectory(scratch.root), left);
        EXPECT_TRUE(fs::exists(fs::symlink_status(odd)));
    }
}

} // namespace
} // namespace e2e
