// tests/settings/archiverCommandTest.cpp
// fileExists, searchPath, resolveArchiver and runDecompressor against real files and children.
#include "settings/archiverCommand.h"

#include "run/runState.h"
#include "settings/configFile.h"
#include "tests/settings/scratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using ArchiverCommandTest = ScratchDirectoryTest;

TEST_F(ArchiverCommandTest, FileExistsFindsFilesDirectoriesAndWildcards)
{
    writeFile("pkzip.exe", "");
    writeFile(".hidden", "");
    makeDirectory("Util/Sub");
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"pkzip.exe", true},
        {"PKZIP.EXE", true},
        {"util", true},          // a directory counts
        {"util\\sub", true},
        {"pk*.ex?", true},
        {"*.*", true},
        {".hidden", true},       // hidden entries are admitted too
        {"pkunzip.exe", false},
        {"util\\pkzip.exe", false},
        {"nowhere\\pkzip.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::fileExists(c.name), c.exists);
    }
}

TEST_F(ArchiverCommandTest, SearchPathTriesTheNameThenEachElementAsWritten)
{
    // On the host "C:" is a plain part of a name, so DOS-style elements are relative paths here.
    writeFile("C:pkzip.exe", "");
    writeFile("C:/UTIL/pkzip.exe", "");
    writeFile("C:/OTHER/pkzip.exe", "");
    makeDirectory("C:/DIRS/pkzip.exe");
    writeFile("tool.exe", "");
    makeDirectory("arc.exe");
    writeFile("C:/UTIL/arc.exe", "");
    // A stranger's: world-writable, here and first along the list.
    writeFile("planted.exe", "");
    writeFile("C:/SHARED/planted.exe", "");
    writeFile("C:/UTIL/planted.exe", "");
    for (const char* planted : {"planted.exe", "C:/SHARED/planted.exe"})
        std::filesystem::permissions(at(planted), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    // In a folder where the group may swap it.
    writeFile("C:/GROUP/grouped.exe", "");
    writeFile("C:/UTIL/grouped.exe", "");
    ::chmod(at("C:/GROUP").c_str(), 0775);
    // A PATH longer than any text: its later folders are searched too.
    const std::string longList = std::string(300, 'x') + ";C:\\UTIL";
    const struct {
        const char* name;
        const char* list;
        const char* result;
    } cases[] = {
        {"pkzip.exe", "C:", "C:pkzip.exe"},
        {"pkzip.exe", longList.c_str(), "C:\\UTIL\\pkzip.exe"},
        {"pkzip.exe", "C:\\UTIL\\", "C:\\UTIL\\pkzip.exe"},
        {"pkzip.exe", "C:\\UTIL", "C:\\UTIL\\pkzip.exe"},
        {"pkzip.exe", "C:\\NONE;C:\\OTHER;C:\\UTIL", "C:\\OTHER\\pkzip.exe"},
        {"pkzip.exe", "C:\\DIRS;C:\\UTIL", "C:\\UTIL\\pkzip.exe"},  // a directory is passed over
        {"pkzip.exe", " C:\\UTIL", ""},                             // blanks are part of the element
        {"pkzip.exe", "C:\\NONE", ""},
        {"pkzip.exe", "", ""},
        {"pkz*.exe", "C:\\UTIL", ""},                               // no wildcards
        {"tool.exe", "C:\\UTIL", "tool.exe"},                       // the name as written first
        {"TOOL.EXE", "", "TOOL.EXE"},
        {"arc.exe", "C:\\UTIL", "C:\\UTIL\\arc.exe"},               // not the directory as written
        {"pkzip", "C:\\UTIL", ""},                                  // no extension is added
        {"planted.exe", "C:\\SHARED;C:\\UTIL", "C:\\UTIL\\planted.exe"},  // a stranger's passed over
        {"grouped.exe", "C:\\GROUP;C:\\UTIL", "C:\\UTIL\\grouped.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " along " + c.list);
        EXPECT_EQ(settings::searchPath(c.name, c.list).str(), c.result);
    }
}

TEST_F(ArchiverCommandTest, SearchPathTakesAnEmptyElementAsTheRoot)
{
    // /etc/passwd stands in for a program in the root directory, which a test must not write.
    ASSERT_TRUE(std::filesystem::is_regular_file("/etc/passwd"));
    const struct {
        const char* list;
        const char* result;
    } cases[] = {
        {";", "\\etc\\passwd"},
        {";C:\\NONE", "\\etc\\passwd"},
        {"C:\\NONE;;C:\\NONE2", "\\etc\\passwd"},
        {"C:\\NONE;", ""},  // a final ";" opens no further element
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(settings::searchPath("etc\\passwd", c.list).str(), c.result);
    }
}

TEST_F(ArchiverCommandTest, ResolveArchiverSplitsAndLocatesTheProgram)
{
    const std::string bin = root + "/bin";
    const std::string dirs = root + "/dirs";
    writeFile(bin + "/pkzip.exe", "");
    writeFile(bin + "/pkunzip.exe", "");
    makeDirectory(dirs + "/pkzip.exe");
    writeFile("local.exe", "");
    writeFile("pkunzip.exe", "");
    writeFile("sub/arc.exe", "");
    writeFile("p", "");
    writeFile("tools dir/arc.exe", "");
    ::setenv("PATH", (dirs + ":" + bin).c_str(), 1);
    const std::string longArguments(65, 'x');
    const struct {
        std::string command;
        std::string program;
        std::string arguments;
    } cases[] = {
        {"pkzip.exe -m", bin + "\\pkzip.exe", "-m"},        // along PATH, past a directory
        {"pkunzip.exe -o", "pkunzip.exe", "-o"},            // the current directory wins
        {"local.exe", "local.exe", ""},
        {"pkzip.exe  -m   -ex", bin + "\\pkzip.exe", "-m   -ex"},
        {"sub\\arc.exe -a -b", "sub\\arc.exe", "-a -b"},
        {"p " + longArguments, "p", longArguments},         // the whole argument text is kept
        // A quoted run at the start is the program, blanks and all.
        {"\"tools dir\\arc.exe\" -a  -b", "tools dir\\arc.exe", "-a  -b"},
        {"\"sub\\arc.exe\"", "sub\\arc.exe", ""},
        {"\"pkzip.exe\"  -m ", bin + "\\pkzip.exe", "-m "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        settings::ArchiverCommand command;
        command.program = std::string_view(c.command);
        settings::resolveArchiver(command);
        EXPECT_EQ(command.program.str(), c.program);
        EXPECT_EQ(command.arguments.str(), c.arguments);
    }
}

TEST_F(ArchiverCommandTest, ResolveArchiverEndsWithFatalErrorEightWhenNotFound)
{
    const std::string bin = root + "/bin";
    writeFile(bin + "/pkzip.exe", "");
    // A found path that does not fit 255 characters would be cut into some other name: here into
    // the 251-character directory that holds the program.
    const std::string deep = root + "/" + std::string(250 - root.size(), 'd');
    writeFile(deep + "/deep.exe", "");
    ::setenv("PATH", ("bin:" + deep).c_str(), 1);
    // A quote that nothing closes is part of the name.
    for (const char* command : {"pkzip -m", "", "   ", "missing.exe -m", "deep.exe", "\"pkzip.exe -m", "\"pkzip.exe\"x"}) {
        SCOPED_TRACE(command);
        expectProgramEnd(
            [command] {
                settings::ArchiverCommand archiver;
                archiver.program = std::string_view(command);
                settings::resolveArchiver(archiver);
            },
            archiverNotFoundOutput);
    }
}

// What was judged is what runs: an entry of the exact name that appears later (as a stranger
// could make one beside the user's in a sticky folder) does not take the case rule's place.
TEST_F(ArchiverCommandTest, TheArchiverRunsFromThePathItWasJudgedAt)
{
    const auto script = [this](const std::string& path, const std::string& mark) {
        writeFile(path, "#!/bin/sh\necho " + mark + " > '" + root + "/ran'\n");
        ::chmod(at(path).c_str(), 0755);
    };
    script("UNZIP.SH", "judged");
    settings::ArchiverCommand command;
    command.program = "unzip.sh -o";
    settings::resolveArchiver(command);
    EXPECT_EQ(command.program.str(), "unzip.sh");
    EXPECT_EQ(command.hostProgram, "UNZIP.SH");
    script("unzip.sh", "planted");
    EXPECT_EQ(settings::runArchiver(command, " -o"), 0);
    EXPECT_EQ(readFile("ran"), "judged\n");
}

class RunDecompressorTest : public ScratchDirectoryTest {
protected:
    run::PacketNode packet{};

    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        packet.name = "pkts\\A.QWK";
        packet.next = nullptr;
        run::currentPacket = &packet;
        settings::programSettings.decompress.program = std::string_view(root + "/unzip.sh");
        settings::programSettings.decompress.hostProgram = root + "/unzip.sh"; // as resolveArchiver leaves it
        settings::programSettings.decompress.arguments = "-o";
    }

    void TearDown() override
    {
        run::currentPacket = nullptr;
        ScratchDirectoryTest::TearDown();
    }

    // A child that writes each word it was given on a line of its own, then does `ending`.
    void writeChild(const std::string& ending)
    {
        writeFile("unzip.sh", "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > '" +
                                  root + "/words'\n" + ending + "\n");
        ::chmod(at("unzip.sh").c_str(), 0755);
    }
};

TEST_F(RunDecompressorTest, FailedUnlessTheChildEndsNormallyWithZero)
{
    const struct {
        const char* ending;
        bool failed;
    } cases[] = {
        {"exit 0", false},
        {"exit 1", true},
        {"kill -INT $$", true},
        {"kill -KILL $$", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        writeChild(c.ending);
        EXPECT_EQ(settings::runDecompressor("messages.dat work\\"), c.failed);
        EXPECT_EQ(readFile("words"), "-o\npkts/A.QWK\nmessages.dat\nwork/\n");
    }
}

TEST_F(RunDecompressorTest, ChildThatCannotBeStartedCountsAsFailed)
{
    writeFile("not-executable.sh", "#!/bin/sh\nexit 0\n");
    for (const std::string& program : {root + "/missing.sh", root + "/not-executable.sh", root}) {
        SCOPED_TRACE(program);
        settings::programSettings.decompress.program = std::string_view(program);
        settings::programSettings.decompress.hostProgram = program;
        EXPECT_TRUE(settings::runDecompressor("messages.dat work\\"));
    }
}

TEST_F(RunDecompressorTest, ChildGetsArgumentsPacketAndSelectionWhole)
{
    writeChild("exit 0");
    const std::string longName = std::string(63, 'n') + ".QWK";
    const std::string longArguments = "-" + std::string(64, 'a');
    const std::string longDirectory(100, 'w');  // 249 characters in all
    const struct {
        std::string arguments;
        std::string packet;
        std::string selection;
        std::string words;
    } cases[] = {
        {"-o  -x", "C:\\QWK\\A.QWK", "messages.dat C:\\WORK\\!!!work.new\\",
         "-o\n-x\nC:/QWK/A.QWK\nmessages.dat\nC:/WORK/!!!work.new/\n"},
        {"", "a.qwk", "control.dat w\\", "a.qwk\ncontrol.dat\nw/\n"},
        // Far beyond a DOS command tail of 126 characters: nothing may be cut.
        {longArguments, longName, "messages.dat " + longDirectory + "\\",
         longArguments + "\n" + longName + "\nmessages.dat\n" + longDirectory + "/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        settings::programSettings.decompress.arguments = std::string_view(c.arguments);
        packet.name = std::string_view(c.packet);
        EXPECT_FALSE(settings::runDecompressor(std::string_view(c.selection)));
        EXPECT_EQ(readFile("words"), c.words);
    }
}

} // namespace
