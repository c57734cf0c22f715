// tests/driver/consoleTest.cpp
// Console lines and every fatal error's message and exit code.
#include "run/console.h"
#include "run/runState.h"

#include "tests/driver/childRun.h"

#include "tests/portable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using drivertest::runInChild;

// The child hands back everything the lambda wrote as result.out, so the whole output is compared
// and a stray extra character would fail too.
TEST(ConsoleTest, PrintBlankLineIsCrLf)
{
    drivertest::ChildResult result = runInChild([] { run::printBlankLine(); });
    EXPECT_EQ(result.out, portable::consoleLineEnd);
}

TEST(ConsoleTest, PrintLineEndsWithCrLfAndKeepsAtMost252Characters)
{
    // length is what goes in, kept is how many characters must come out before the line end.
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    // The lengths stand on both sides of the limit: 252 comes out whole, 253 loses one character
    // and 255 loses three, while 0 gives the line end alone.
    for (Case c : {Case{0, 0}, Case{5, 5}, Case{252, 252}, Case{253, 252}, Case{255, 252}}) {
        std::string line(c.length, 'x');
        if (c.length > 0)
            line[0] = '\0'; // a zero byte is an ordinary character on the console too
        drivertest::ChildResult result = runInChild([&line] { run::printLine(text::ScratchText(line)); });
        // The line end follows the kept characters and is not counted in the 252, so a cut line
        // still ends properly.
        EXPECT_EQ(result.out, line.substr(0, c.kept) + portable::consoleLineEnd) << c.length << " characters";
    }
}

// One call of run::fatalError and the text it must print. Codes 2 and 8 name no packet, so their
// packetName stays empty.
struct FatalCase {
    int code;
    std::string packetName; // currentPacket's name for codes 3 to 6, newPacketName for 7
    std::string message;
};

// The letters run from A to Z and start again, so a name of 28 ends in "ZAB". A name that was cut
// or shifted therefore differs from the expected one.
std::string nameOf(std::size_t length)
{
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += static_cast<char>('A' + i % 26);
    return name;
}

TEST(ConsoleTest, FatalErrorWritesEmptyLineAndWholeMessageAndExitsOne)
{
    const std::string text3 = "Error extracting first mail packet, ";
    const std::string text4 = "Error extracting CONTROL.DAT file from mail packet, ";
    const std::string text5 = "Error extracting message file from mail packet, ";
    const std::string text6 = "Error concatenating file ";
    const std::string text7 = "Error compressing the new combined mail packet, ";
    // Code 3 ends with the bare name, while codes 4 to 7 put a full stop behind it. With a name of
    // 255 the code 3 message has 36 + 255 = 291 characters, more than the 252 that printLine
    // keeps, so fatal messages must not be held to that limit.
    const FatalCase cases[] = {
        {2, "", "Error: You did not specify enough QWK filenames on the command line."},
        {8, "", "Cannot find archive utility, make sure it is somewhere on your PATH."},
        {3, "A.QWK", text3 + "A.QWK"},
        {3, nameOf(67), text3 + nameOf(67)},
        {4, "A.QWK", text4 + "A.QWK."},
        {4, nameOf(67), text4 + nameOf(67) + "."},
        {5, nameOf(32), text5 + nameOf(32) + "."},
        {6, nameOf(55), text6 + nameOf(55) + "."},
        {7, "NEW.qwk", text7 + "NEW.qwk."},
        {7, nameOf(67), text7 + nameOf(67) + "."},
        // The longest names, whole: the message passes 255 characters.
        {3, nameOf(255), text3 + nameOf(255)},
        {6, nameOf(255), text6 + nameOf(255) + "."},
        {7, nameOf(255), text7 + nameOf(255) + "."},
        // Names as the host writes paths: every "\" a "/".
        {3, "\\home\\mail\\NOMATCH*.qwk", text3 + "/home/mail/NOMATCH*.qwk"},
        {4, "sub\\B.QWK", text4 + "sub/B.QWK."},
        {7, "..\\out/NEW.qwk", text7 + "../out/NEW.qwk."},
    };
    for (const FatalCase& c : cases) {
        // The globals are set inside the lambda, and node has to live there as well, because
        // currentPacket points at it while fatalError runs.
        drivertest::ChildResult result = runInChild([&c] {
            run::PacketNode node{text::PathText(c.packetName), nullptr};
            // The other name is set to something else, so a message naming the wrong one shows.
            run::currentPacket = &node;
            run::newPacketName = "WRONG.QWK";
            // Code 7 reports the new packet, so the two names change roles. currentPacket already
            // points at node, so renaming node is enough.
            if (c.code == 7) {
                node.name = "WRONG.QWK";
                run::newPacketName = text::PathText(c.packetName);
            }
            run::fatalError(static_cast<std::uint8_t>(c.code));
        });
        EXPECT_EQ(result.out, portable::consoleLineEnd + c.message + portable::consoleLineEnd) << "code " << c.code;
        EXPECT_EQ(result.exitCode, 1) << "code " << c.code;
    }
    // Code 1 names the directory and the reason, whole.
    const std::string directory = "/" + std::string(120, 'd') + "/!!!work.new";
    // The reason is passed without a full stop; the call itself puts the colon before it and the
    // full stop behind it.
    const drivertest::ChildResult result = runInChild([&directory] {
        run::fatalWorkDirectory(directory,
                                "it is already there (a run that was stopped left it, or one is still going)");
    });
    EXPECT_EQ(result.out, portable::consoleLineEnd + "Error creating temporary work directory, " + directory
                              + ": it is already there (a run that was stopped left it, or one is still going)."
                              + portable::consoleLineEnd);
    EXPECT_EQ(result.exitCode, 1);
}

} // namespace
