// tests/platform/childProgramTest.cpp
// Child programs: the words they receive, their exit code, signals, and a start that fails.
#include "platform/childProgram.h"
#include "platform/ioStatus.h"
#include "scratchDirectory.h"

#include <csignal>
#include <filesystem>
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
        std::uint16_t status = platform::runChild("TOOLS\\WORDS.SH", text::ScratchText(c.arguments));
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
        const text::ScratchText quoted = platform::quotedWord(text::ScratchText(c.word));
        EXPECT_EQ(quoted.str(), c.quoted);
        platform::runChild("word.sh", text::ScratchText(" ") + quoted + " ");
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

TEST_F(ChildProgramTest, ProgramWithoutSeparatorIsNotLookedUpAlongPath)
{
    EXPECT_EQ(platform::runChild("true", ""), platform::childNotStarted);
}

} // namespace
