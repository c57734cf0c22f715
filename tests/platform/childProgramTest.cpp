// tests/platform/childProgramTest.cpp
// Child programs: the words they receive, their exit code, signals, and a start that fails.
#include "platform/childProgram.h"
#include "platform/ioStatus.h"
#include "tests/scratchDirectory.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

class ChildProgramTest : public ScratchDirectory {
protected:
    void script(const std::string& path, const std::string& body)
    {
        writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }
};

TEST_F(ChildProgramTest, ChildGetsSplitWordsWithSlashesAndItsExitCodeComesBack)
{
    std::filesystem::create_directory("tools");
    script("tools/words.sh", "printf '%s\\n' \"$0\" \"$@\" > words.txt\nexit 7\n");
    struct Case {
        std::string arguments;
        std::string words; // one a line, after the program's own
    };
    const Case cases[] = {
        {"  -o\t a\\b.qwk  C:\\Work\\  x\x01last ", "-o\na/b.qwk\nC:/Work/\nx\nlast\n"},
        // A quoted run is one word, blanks and all, its quotes dropped.
        {"-o \"My BBS.QWK\" \"sub dir\\x\\\" end", "-o\nMy BBS.QWK\nsub dir/x/\nend\n"},
        {"\"a\tb\"", "a\tb\n"},
        {"\"\" x", "\nx\n"},
        // A quote elsewhere, or one that nothing closes, is an ordinary character.
        {"My\"BBS.QWK a\"b c\"", "My\"BBS.QWK\na\"b\nc\"\n"},
        {"\"open x", "\"open\nx\n"},
        {"\"a\"b c\"", "a\"b c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::uint16_t status = platform::runChild("TOOLS\\WORDS.SH", c.arguments);
        EXPECT_EQ(status, 0x0007);
        EXPECT_EQ(readFile("words.txt"), "tools/words.sh\n" + c.words);
    }
}

// quotedWord and the word rule together hand any word over whole, but one holding a quote
// followed by a blank; a word without blanks that does not begin with a quote is left as it is.
TEST_F(ChildProgramTest, QuotedWordReachesTheChildAsItWas)
{
    script("word.sh", "printf '%s' \"$1\" > word.txt\nprintf '%s' \"$#\" > count.txt\n");
    struct Case {
        std::string word;
        std::string quoted;
    };
    const Case cases[] = {
        {"A.QWK", "A.QWK"},
        {"My\"BBS.QWK", "My\"BBS.QWK"},
        {"My BBS.QWK", "\"My BBS.QWK\""},
        {"tab\there", "\"tab\there\""},
        {"\"x.qwk", "\"\"x.qwk\""},
        {"\"a\"", "\"\"a\"\""},
        {"dir with blanks/", "\"dir with blanks/\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string quoted = platform::quotedWord(c.word);
        EXPECT_EQ(quoted, c.quoted);
        platform::runChild("word.sh", " " + quoted + " ");
        EXPECT_EQ(readFile("word.txt"), c.word);
        EXPECT_EQ(readFile("count.txt"), "1");
    }
}

TEST_F(ChildProgramTest, StatusWordTellsHowTheChildEnded)
{
    script("ok.sh", "exit 0\n");
    script("big.sh", "exit 255\n");
    script("interrupted.sh", "kill -INT $$\nsleep 5\n");
    script("terminated.sh", "kill -TERM $$\nsleep 5\n");
    script("killed.sh", "kill -KILL $$\nsleep 5\n");
    writeFile("plain.txt", "not a program");
    // Found and runnable by its mode, yet nothing the host can start.
    writeFile("junk.exe", "not a program either\n");
    ::chmod("junk.exe", 0755);
    writeFile("lost.sh", "#!/no/such/shell\n");
    ::chmod("lost.sh", 0755);
    std::filesystem::create_directory("tools");
    struct Case {
        const char* program;
        std::uint16_t status;
    };
    const Case cases[] = {
        {"ok.sh", 0x0000},
        {"big.sh", 0x00FF},
        {"interrupted.sh", 0x0100},
        {"terminated.sh", 0x0100},
        {"killed.sh", 0x0200},
        {"missing.exe", platform::childNotStarted},
        {"plain.txt", platform::childNotStarted},
        {"junk.exe", platform::childNotStarted},
        {"lost.sh", platform::childNotStarted},
        {"tools", platform::childNotStarted},
        {"", platform::childNotStarted},
    };
    // A test run started in the background may ignore SIGINT, and the child would inherit that.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction savedInterrupt {};
    ::sigaction(SIGINT, &defaultAction, &savedInterrupt);
    platform::ioStatus = 0;
    for (const Case& c : cases)
        EXPECT_EQ(platform::runChild(c.program, ""), c.status) << c.program;
    EXPECT_EQ(platform::ioStatus, 0);
    ::sigaction(SIGINT, &savedInterrupt, nullptr);
}

// The child starts with our signal mask and as a shell starts a command: SIGXFSZ at its default,
// SIGINT and SIGQUIT as we had them before the call, a caught signal at its default and an
// ignored one ignored. Ours are as they were once it has ended.
TEST_F(ChildProgramTest, ChildStartsWithOurMaskAndTheDispositionsWeWereStartedWith)
{
    if (!std::filesystem::exists("/proc/self/status"))
        GTEST_SKIP() << "no /proc/self/status to read a child's signals from";
    // exec, so that the shell's own signal work is out of the way.
    script("signals.sh", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > signals.txt\n");
    const auto bit = [](int signalNumber) { return std::uint64_t{1} << (signalNumber - 1); };
    const auto field = [](const std::string& status, const std::string& name) {
        const std::size_t at = status.find(name + ":\t");
        return at == std::string::npos ? ~std::uint64_t{0}
                                       : std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    struct Case {
        bool interruptIgnored;
        bool quitIgnored;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const int kept[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTERM, SIGUSR2};
    struct sigaction saved[std::size(kept)] = {};
    for (std::size_t i = 0; i < std::size(kept); ++i)
        ::sigaction(kept[i], nullptr, &saved[i]);
    sigset_t savedMask;
    ::sigprocmask(SIG_SETMASK, nullptr, &savedMask);

    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGUSR1);
    sigaddset(&held, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    std::signal(SIGTERM, [](int) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SIGINT ") + (c.interruptIgnored ? "ignored" : "default") + ", SIGQUIT " +
                     (c.quitIgnored ? "ignored" : "default"));
        std::signal(SIGINT, c.interruptIgnored ? SIG_IGN : SIG_DFL);
        std::signal(SIGQUIT, c.quitIgnored ? SIG_IGN : SIG_DFL);
        ASSERT_EQ(platform::runChild("signals.sh", ""), 0x0000);
        const std::string status = readFile("signals.txt");
        EXPECT_EQ(field(status, "SigBlk"), bit(SIGUSR1) | bit(SIGCHLD)) << status;
        const std::uint64_t ignored = bit(SIGPIPE) | bit(SIGUSR2) | (c.interruptIgnored ? bit(SIGINT) : 0) |
                                      (c.quitIgnored ? bit(SIGQUIT) : 0);
        EXPECT_EQ(field(status, "SigIgn"), ignored) << status;

        sigset_t now;
        ::sigprocmask(SIG_SETMASK, nullptr, &now);
        EXPECT_TRUE(sigismember(&now, SIGUSR1) && sigismember(&now, SIGCHLD) && !sigismember(&now, SIGINT));
        struct sigaction interrupt = {};
        struct sigaction quit = {};
        ::sigaction(SIGINT, nullptr, &interrupt);
        ::sigaction(SIGQUIT, nullptr, &quit);
        EXPECT_EQ(interrupt.sa_handler, c.interruptIgnored ? SIG_IGN : SIG_DFL);
        EXPECT_EQ(quit.sa_handler, c.quitIgnored ? SIG_IGN : SIG_DFL);
    }
    for (std::size_t i = 0; i < std::size(kept); ++i)
        ::sigaction(kept[i], &saved[i], nullptr);
    ::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
}

TEST_F(ChildProgramTest, ProgramWithoutSeparatorIsNotLookedUpAlongPath)
{
    EXPECT_EQ(platform::runChild("true", ""), platform::childNotStarted);
}

} // namespace
