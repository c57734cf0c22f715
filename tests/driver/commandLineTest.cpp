// tests/driver/commandLineTest.cpp
// The entry's steps: usage text, option loop, the new packet's name and the packet list.
#include "driver/commandLine.h"
#include "driver/mergeRun.h"
#include "driver/programState.h"
#include "platform/memoryPool.h"
#include "platform/parameters.h"
#include "settings/configFile.h"

#include "tests/driver/childRun.h"

#include "tests/portable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Goes in as argv[0]. The usage text is expected to repeat it in both of its syntax lines, so its
// exact spelling matters there.
const std::string programPath = "/opt/tools/zorvak";

// The shell's argv for the parameters given, kept alive for the platform to read.
class CommandLineTest : public ::testing::Test {
protected:
    std::vector<std::string> words;
    // Raw pointers into the strings of words, ended by a null. Any later change to words can leave
    // them dangling, so the two are only ever rebuilt together, in setParameters.
    std::vector<char*> argv;

    void setParameters(const std::vector<std::string>& parameters)
    {
        words = parameters;
        // With the program path in front, the parameters count from 1, which is the numbering
        // paramIndex and firstSourceIndex are compared against.
        words.insert(words.begin(), programPath);
        argv.clear();
        // The pointers are taken only after the insert above. Inserting moves the strings, and a
        // short string keeps its characters inside the object itself, so pointers taken earlier
        // would no longer be valid.
        for (std::string& word : words)
            argv.push_back(word.data());
        // The null ends argv as it does for main, and it is not part of the count: two parameters
        // give words.size() 3 and argv.size() 4.
        argv.push_back(nullptr);
        platform::initParameters(static_cast<int>(words.size()), argv.data());
    }

    void SetUp() override { resetState(); }

    // The state as a fresh run has it, with settings that show when an option changed them.
    void resetState()
    {
        // Packet nodes live in the pool, so firstPacket and currentPacket have to be cleared along
        // with it; otherwise they would still point at nodes of the previous case.
        platform::poolReset();
        driver::paramIndex = 0;
        driver::firstSourceIndex = 0;
        driver::optionText = "";
        run::newPacketName = "";
        driver::firstPacket = nullptr;
        run::currentPacket = nullptr;
        // A marker no option in these tests produces: a case that still ends with it shows that no
        // parameter set the work path.
        settings::programSettings.workPath = "SET\\";
        settings::givenWorkPath = {};
    }
};

// Follows the list from firstPacket through next and copies each name, so the result stays usable
// after the pool is reset. An empty list gives an empty vector.
std::vector<std::string> packetNames()
{
    std::vector<std::string> names;
    for (run::PacketNode* node = driver::firstPacket; node != nullptr; node = node->next)
        names.push_back(node->name.str());
    return names;
}

TEST_F(CommandLineTest, FewerThanTwoParametersShowUsageAndExitOne)
{
    const std::string& eol = portable::consoleLineEnd;
    const std::string expected = eol + "Zorvak 1.0.0 - joins two or more QWK mail packets into one" + eol + eol
                                 + "Program to concatenate two or more QWK files into one." + eol + eol + "Syntax: "
                                 + programPath + " [-dworkpath] [--keep-duplicates] newqwk oldqwk1 [oldqwk2 ...]" + eol + "        " + programPath
                                 + " [-dworkpath] --split-replies newqwk repfile" + eol;
    for (const std::vector<std::string>& parameters :
         {std::vector<std::string>{}, std::vector<std::string>{"NEW"}}) {
        setParameters(parameters);
        // The usage step ends the program, so it runs in a child. The child inherits the
        // parameters set just before the fork, and nothing it changes in memory comes back to the
        // test.
        drivertest::ChildResult result = drivertest::runInChild([] {
            driver::showBanner();
            driver::showUsageWhenTooFew();
        });
        EXPECT_EQ(result.out, expected) << parameters.size() << " parameters";
        EXPECT_EQ(result.exitCode, 1);
    }
}

TEST_F(CommandLineTest, TwoParametersPassTheUsageTest)
{
    setParameters({"NEW", "OLD"});
    drivertest::ChildResult result = drivertest::runInChild([] { driver::showUsageWhenTooFew(); });
    EXPECT_EQ(result.out, "");
    // This value means the step came back to its caller. Any other code would mean that it had
    // ended the program, even if it printed nothing.
    EXPECT_EQ(result.exitCode, drivertest::returnedNormally);
}

TEST_F(CommandLineTest, OptionLoop)
{
    // paramIndex is where the loop stops: at the first parameter that does not start with "-", or
    // at the last parameter if all do. For "-x -dX -q NEW A" that is 4, the index of NEW.
    struct Case {
        std::vector<std::string> parameters;
        std::string workPath;
        int paramIndex;
        bool fits = true; // the work path was taken whole
    };
    // 2 + 248 + 8 characters. A cut at 255 drops the last three, FGH, which leaves ABCDE at the
    // end of the path. The case that passes just the first 255 characters gives the same path but
    // counts as taken whole.
    const std::string option258 = "-d" + std::string(248, 'P') + "ABCDEFGH"; // 258 characters
    const Case cases[] = {
        {{"-dC:\\TMP", "NEW", "A"}, "C:\\TMP\\", 2},
        {{"-dC:\\TMP\\", "NEW", "A"}, "C:\\TMP\\", 2},
        {{"-d", "NEW", "A"}, "\\", 2},
        {{"-", "NEW", "A"}, "SET\\", 2},
        {{"-dFIRST", "-dSECOND", "NEW", "A"}, "SECOND\\", 3},
        {{"-DC:\\TMP", "NEW", "A"}, "SET\\", 2},
        {{"-x", "-dX", "-q", "NEW", "A"}, "X\\", 4},
        // "-" alone after a "-d" sets nothing, so the earlier option stands.
        {{"-dFOO", "-", "NEW", "A"}, "FOO\\", 3},
        // Cut at 255, a path that the making of the work directories refuses (fatal error 9).
        {{option258, "NEW", "A"}, std::string(248, 'P') + "ABCDE\\", 2, false},
        {{option258.substr(0, 255), "NEW", "A"}, std::string(248, 'P') + "ABCDE\\", 2},
        {{option258, "-dX", "NEW", "A"}, "X\\", 3},
        // A path that ends in "/" gets no "\\" after it.
        {{"-d/tmp/work/", "NEW", "A"}, "/tmp/work/", 2},
        {{"NEW", "-dX", "A"}, "SET\\", 1},
        // Every parameter an option: the last one stands for the new packet's name.
        {{"-dA", "-dB"}, "B\\", 2},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, not for each case, so without this a work path from
        // one case would show up in the next.
        resetState();
        setParameters(c.parameters);
        driver::readOptions();
        EXPECT_EQ(settings::programSettings.workPath.str(), c.workPath) << c.parameters[0];
        EXPECT_EQ(driver::paramIndex, c.paramIndex) << c.parameters[0];
        // Holds even when no source is there: for "-dA -dB" the result is 3, one past the last
        // parameter.
        EXPECT_EQ(driver::firstSourceIndex, c.paramIndex + 1) << c.parameters[0];
        EXPECT_EQ(settings::givenWorkPath.fits, c.fits) << c.parameters[0];
    }
}

TEST_F(CommandLineTest, NewPacketNameGetsDefaultExtensionWhenItHoldsNoDot)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // A dot anywhere counts, not just one in the file name: the dots of the directory part keep
    // "..\NEW" from getting an extension.
    const Case cases[] = {
        {"NEW", "NEW.qwk"},
        {"..\\NEW", "..\\NEW"},
        {"NEW.QWK", "NEW.QWK"},
        {"NEW.", "NEW."},
        {std::string(63, 'N'), std::string(63, 'N') + ".qwk"}, // 67 characters: fits
        {std::string(66, 'N') + ".", std::string(66, 'N') + "."},
    };
    for (const Case& c : cases) {
        resetState();
        setParameters({c.name, "A"});
        driver::readOptions();
        driver::takeNewPacketName();
        EXPECT_EQ(run::newPacketName.str(), c.expected) << c.name;
        // Taking the name also moves paramIndex on by one, to the first source, which is where
        // building the list goes on.
        EXPECT_EQ(driver::paramIndex, driver::firstSourceIndex);
    }
}

TEST_F(CommandLineTest, EveryParameterAnOptionEndsWithFatalErrorTwoAndNoWorkDirectory)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char scratchTemplate[] = "/tmp/zdrvXXXXXX";
    ASSERT_NE(::mkdtemp(scratchTemplate), nullptr);
    const fs::path scratch = scratchTemplate;
    // The last parameter, "-x", is taken as the new packet's name, so firstSourceIndex is 3 with
    // only two parameters given, and testSourceNamed ends the program.
    setParameters({"-d" + scratch.string(), "-x"});
    drivertest::ChildResult result = drivertest::runInChild([] {
        driver::readOptions();
        driver::makeWorkDirectories();
        driver::takeNewPacketName();
        driver::testSourceNamed();
    });
    EXPECT_EQ(result.out, portable::consoleLineEnd + "Error: You did not specify enough QWK filenames on the command line." + portable::consoleLineEnd);
    EXPECT_EQ(result.exitCode, 1);
    // The child's memory is separate but the file system is shared, so the test can see that the
    // work directories made before the error are gone again.
    EXPECT_TRUE(fs::is_empty(scratch));
    fs::remove_all(scratch);
}

// The packet list is built in a short scratch directory that is also the current directory.
class PacketListTest : public CommandLineTest {
protected:
    fs::path scratch;
    fs::path previous;
    std::string dosScratch; // the scratch directory in the program's view, ending in "\"

    void SetUp() override
    {
        CommandLineTest::SetUp();
        char scratchTemplate[] = "/tmp/zplXXXXXX";
        ASSERT_NE(::mkdtemp(scratchTemplate), nullptr);
        // Resolves symbolic links, so that the path agrees with the one the system reports for the
        // current directory, on which the expected full names depend.
        scratch = fs::canonical(scratchTemplate);
        previous = fs::current_path();
        fs::current_path(scratch);
        dosScratch = scratch.string() + "/";
        std::replace(dosScratch.begin(), dosScratch.end(), '/', '\\');
        // Created out of alphabetical order, so the expected A, B, C cannot come from the order of
        // creation.
        for (const char* name : {"B.QWK", "A.QWK", "C.QWK", "note.txt", ".HIDDEN.QWK"})
            std::ofstream(scratch / name) << "x";
        fs::create_directory(scratch / "D.QWK");
    }

    void TearDown() override
    {
        // The current directory belongs to the whole process, so it is restored before the scratch
        // directory is removed and later tests start where they should.
        fs::current_path(previous);
        fs::remove_all(scratch);
    }

    // The order is fixed: readOptions finds the new packet's name, takeNewPacketName steps past
    // it, and buildPacketList starts from the index that leaves.
    void build(const std::vector<std::string>& sources)
    {
        std::vector<std::string> parameters = {"NEW"};
        parameters.insert(parameters.end(), sources.begin(), sources.end());
        setParameters(parameters);
        driver::readOptions();
        driver::takeNewPacketName();
        driver::buildPacketList();
    }
};

TEST_F(PacketListTest, PatternExpandsToFullPathsInSearchOrderSkippingDirectoriesAndHidden)
{
    // The pattern gets the default extension like a plain name, which is why note.txt is left out.
    // The files end in .QWK, so the match with .qwk ignores case.
    build({"*"});
    const std::vector<std::string> expected = {dosScratch + "A.QWK", dosScratch + "B.QWK", dosScratch + "C.QWK"};
    EXPECT_EQ(packetNames(), expected);
    // After building, currentPacket stands on the last node of the list.
    EXPECT_EQ(run::currentPacket->next, nullptr);
    EXPECT_EQ(run::currentPacket->name.str(), dosScratch + "C.QWK");
}

TEST_F(PacketListTest, PlainNameAndThreeMatchPatternGiveFourNodesInOrder)
{
    // No file PLAIN.qwk exists: a name without wildcards is listed without a search and gets no
    // directory in front.
    build({"PLAIN", "*.QWK"});
    const std::vector<std::string> expected = {"PLAIN.qwk", dosScratch + "A.QWK", dosScratch + "B.QWK",
                                               dosScratch + "C.QWK"};
    EXPECT_EQ(packetNames(), expected);
}

TEST_F(PacketListTest, PatternMatchingNothingKeepsItsExpandedPattern)
{
    // "-dash" comes after the new packet's name, so it is a source and not an option. "?.TXT"
    // misses note.txt because "?" stands for a single character.
    build({"Z*", "..\\OLD", "-dash", "?.TXT"});
    const std::vector<std::string> expected = {dosScratch + "Z*.qwk", "..\\OLD", "-dash.qwk", dosScratch + "?.TXT"};
    EXPECT_EQ(packetNames(), expected);
}

TEST_F(PacketListTest, MoreThan255SourcesAreAllListed)
{
    // A shell that expands a wildcard itself can hand over this many; an 8-bit index would wrap.
    std::vector<std::string> sources;
    for (int i = 1; i <= 300; ++i)
        sources.push_back("P" + std::to_string(i));
    build(sources);
    const std::vector<std::string> names = packetNames();
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names.front(), "P1.qwk");
    EXPECT_EQ(names.back(), "P300.qwk");
}

TEST_F(PacketListTest, EachNodeComesFromThePool)
{
    const std::uint32_t before = platform::poolLargestBlock();
    build({"PLAIN", "*"});
    // One plain name and three matches make four nodes. The bound is not exact, so the pool may
    // use more than the bare size of a node for each.
    EXPECT_LE(platform::poolLargestBlock(), before - 4 * sizeof(run::PacketNode));
}

// A cut name could be another file's: each stops with fatal error 9 naming what the user gave (a
// match as expanded, as the host writes it), and the work directories, made and still empty, go.
TEST_F(PacketListTest, NamesThatDoNotFitEndWithFatalErrorNineAndNoWorkDirectory)
{
    // A directory long enough that its path fits a pattern but not the path of a found file.
    const std::string subdirectory(247 - dosScratch.size(), 'S');
    // Scratch path, subdirectory and separator come to 248 characters. Adding "*.QWK" gives 253,
    // which fits in 255; adding "ABCDEFGH.QWK" gives 260, which does not.
    fs::create_directory(scratch / subdirectory);
    std::ofstream(scratch / subdirectory / "ABCDEFGH.QWK") << "x";
    const std::string found = scratch.string() + "/" + subdirectory + "/ABCDEFGH.QWK";
    ASSERT_GT(found.size(), 255u);
    // Short enough as typed, but 259 characters with the scratch path in front, even before the
    // extension.
    const std::string deeper = subdirectory + "\\" + std::string(10, 'D') + "*";
    const std::string longest(300, 'L');
    // The lengths sit just past a limit: 255 + 1 and 252 + 4 both make 256 for a source, and 248 +
    // 1 and 245 + 4 both make 249 for the new packet.
    const struct {
        const char* what;
        std::vector<std::string> parameters;
        std::string named;
    } cases[] = {
        {"a source of 256 characters", {"NEW", std::string(255, 'T') + "."}, std::string(255, 'T') + "."},
        {"a source that ends at 256 with .qwk", {"NEW", "A.QWK", std::string(252, 'T')}, std::string(252, 'T')},
        {"a source longer than any text", {"NEW", longest}, longest},
        // Set aside, an existing new packet is NAME.!!!old: so its name takes 248 at most.
        {"the new packet of 249 characters", {std::string(248, 'N') + ".", "A.QWK"}, std::string(248, 'N') + "."},
        {"the new packet with .qwk", {std::string(245, 'N'), "A.QWK"}, std::string(245, 'N')},
        {"a match of a pattern", {"NEW", subdirectory + "\\*.QWK"}, found},
        {"a pattern whose full path does not fit", {"NEW", deeper}, deeper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setParameters(c.parameters);
        drivertest::ChildResult result = drivertest::runInChild([] {
            // Set in the child only. It puts the work directories in the current directory, which
            // is the scratch directory, where the checks below look for them.
            settings::programSettings.workPath = ".\\";
            driver::readOptions();
            driver::makeWorkDirectories();
            driver::takeNewPacketName();
            driver::testSourceNamed();
            driver::buildPacketList();
        });
        EXPECT_EQ(result.out, portable::consoleLineEnd + "Error: name too long, " + c.named + "." + portable::consoleLineEnd);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(scratch / "!!!work.new"));
        EXPECT_FALSE(fs::exists(scratch / "!!!work.old"));
    }
}

} // namespace
