// tests/platform/pathsTest.cpp
// Path mapping with the case rule, full-path expansion, splitting, environment and parameters.
#include "platform/childProgram.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/hostLayer.h"
#include "platform/parameters.h"
#include "platform/paths.h"
#include "platform/recordFile.h"
#include "platform/ioStatus.h"
#include "tests/scratchDirectory.h"

#include <csignal>
#include <filesystem>

namespace {

class HostPathTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        // The base makes the scratch directory current, so the relative names below must come
        // after it.
        ScratchDirectory::SetUp();
        std::filesystem::create_directory("Alpha");
        writeFile("Alpha/beta.txt", "b");
        // Three files whose names differ in case alone, which needs a case-sensitive file system.
        // In byte order "MIXED.dat" comes first, since "I" sorts before "i".
        for (const char* variant : {"mixed.dat", "Mixed.DAT", "MIXED.dat"})
            writeFile(variant, "m");
    }
};

// A component is looked up in the directory the earlier ones led to: "ALPHA" finds "Alpha", and
// "BETA.TXT" is then searched for inside that.
TEST_F(HostPathTest, MapsSeparatorsAndCaseComponentByComponent)
{
    struct Case {
        const char* dos;
        const char* host;
    };
    const Case cases[] = {
        {"Alpha\\beta.txt", "Alpha/beta.txt"},         // exact
        {"ALPHA\\BETA.TXT", "Alpha/beta.txt"},         // other case, both components
        {"alpha/Beta.txt", "Alpha/beta.txt"},          // "/" accepted too
        {"mixed.dat", "mixed.dat"},                    // exact wins over the other variants
        {"MiXeD.DaT", "MIXED.dat"},                    // else the first variant in byte order
        {"ALPHA\\NewFile.QWK", "Alpha/NewFile.QWK"},   // a new file keeps its case
        {"NoDir\\Beta.txt", "NoDir/Beta.txt"},         // below a missing directory nothing maps
        {"alpha\\", "Alpha/"},                         // trailing separator kept
        {"C:\\alpha", "C:/alpha"},                     // a drive is ordinary characters
        {"Alpha\\..\\ALPHA\\.\\BETA.TXT", "Alpha/../Alpha/./beta.txt"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::hostPath(c.dos), c.host) << c.dos;
    // An absolute path follows the same rule, with the root's own "/" mixed with "\".
    EXPECT_EQ(platform::hostPath(root + "\\ALPHA\\BETA.TXT"), root + "/Alpha/beta.txt");
}

TEST_F(HostPathTest, CreatingUnderAnotherCaseReachesTheExistingFile)
{
    platform::RecordFile file;
    // Cleared first, so that a status left by earlier work cannot fail the check after the close.
    platform::ioStatus = 0;
    platform::createRecordFile(file, "ALPHA\\BETA.TXT", 1);
    platform::writeRecords(file, "new", 3);
    platform::closeRecordFile(file);
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(readFile("Alpha/beta.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists("Alpha/BETA.TXT"));
}

// The case rule keeps the names of the directory it read last, for the next new file there; a
// child, a delete and the new files themselves must show in what it finds next.
TEST_F(HostPathTest, CaseRuleSeesEveryChangeOfTheDirectoryBetweenNewFiles)
{
    std::filesystem::create_directory("Work");
    // The child puts the directory's time back, as a change within one tick of the clock leaves it.
    writeFile("mark.sh", "#!/bin/sh\nt=$(stat -c %y Work)\n: > Work/late.ndx\ntouch -d \"$t\" Work\n");
    std::filesystem::permissions("mark.sh", std::filesystem::perms::owner_all);
    platform::ioStatus = 0;
    const auto create = [](const char* name) {
        platform::RecordFile file;
        platform::createRecordFile(file, name, 5);
        platform::closeRecordFile(file);
    };
    for (int i = 0; i < 300; ++i)
        create(("WORK\\" + std::to_string(1000 + i) + ".NDX").c_str());
    create("WORK\\abc.ndx");
    EXPECT_EQ(platform::hostPath("WORK\\ABC.NDX"), "Work/abc.ndx");
    EXPECT_EQ(platform::hostPath("WORK\\1299.ndx"), "Work/1299.NDX");
    EXPECT_EQ(platform::hostPath("WORK\\LATE.NDX"), "Work/LATE.NDX");

    EXPECT_EQ(platform::runChild("mark.sh", ""), 0);
    EXPECT_EQ(platform::hostPath("WORK\\LATE.NDX"), "Work/late.ndx");

    platform::deleteFile("WORK\\ABC.NDX");
    create("WORK\\Abc.Ndx");
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_TRUE(std::filesystem::exists("Work/Abc.Ndx"));
    EXPECT_FALSE(std::filesystem::exists("Work/abc.ndx"));
    EXPECT_EQ(platform::hostPath("WORK\\ABC.NDX"), "Work/Abc.Ndx");

    // Renames keep the names of both directories, the moved one found under its new name only.
    std::filesystem::create_directory("Other");
    EXPECT_EQ(platform::hostPath("OTHER\\MOVED.NDX"), "Other/MOVED.NDX");
    platform::renameFile("WORK\\ABC.NDX", "OTHER\\Moved.Ndx");
    EXPECT_EQ(platform::ioStatus, 0);
    EXPECT_EQ(platform::hostPath("OTHER\\MOVED.NDX"), "Other/Moved.Ndx");
    EXPECT_EQ(platform::hostPath("WORK\\ABC.NDX"), "Work/ABC.NDX");
    EXPECT_EQ(platform::hostPath("WORK\\1299.ndx"), "Work/1299.NDX");
    platform::deleteFile("OTHER\\MOVED.NDX");
    EXPECT_EQ(platform::hostPath("OTHER\\MOVED.NDX"), "Other/MOVED.NDX");
}

class FullPathTest : public ScratchDirectory {};

TEST_F(FullPathTest, ExpandFullPathResolvesDotsInTheDosView)
{
    std::string current = root;
    for (char& c : current)
        if (c == '/')
            c = '\\';
    std::string parent = current.substr(0, current.rfind('\\'));
    struct Case {
        std::string name;
        std::string full;
    };
    const Case cases[] = {
        {"Packet.QWK", current + "\\Packet.QWK"},
        {".\\a\\..\\B.qwk", current + "\\B.qwk"},
        {"..\\x.qwk", parent + "\\x.qwk"},
        {"work/sub\\", current + "\\work\\sub\\"},
        {"\\a\\.\\b\\..\\c", "\\a\\c"},
        {"/..\\..\\x", "\\x"},
        {"\\", "\\"},
        {"", current},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::expandFullPath(text::ScratchText(c.name)), c.full) << c.name;
}

TEST(PathsTest, SplitPathTakesDirectoryNameAndLastExtension)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The directory runs through the last "\", "/" or ":", and the extension starts at the last
    // dot after it, so the dot in "x/y.z/w" does not count. The three parts joined give the path
    // back.
    const Case cases[] = {
        {"C:\\DIR\\NAME.QWK", "C:\\DIR\\", "NAME", ".QWK"},
        {"a.b.qwk", "", "a.b", ".qwk"},
        {"C:FILE", "C:", "FILE", ""},
        {"dir/sub\\", "dir/sub\\", "", ""},
        {"x/y.z/w", "x/y.z/", "w", ""},
        {"name.", "", "name", "."},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        platform::PathParts parts = platform::splitPath(c.path);
        EXPECT_EQ(parts.directory.str(), c.directory) << c.path;
        EXPECT_EQ(parts.name.str(), c.name) << c.path;
        EXPECT_EQ(parts.extension.str(), c.extension) << c.path;
    }
}

// Sets a variable for one test and puts the old value back.
class EnvironmentTest : public ::testing::Test {
protected:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // wasSet keeps a variable that was missing apart from one that was empty.
        saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        ::setenv(name, value.c_str(), 1);
    }
    void TearDown() override
    {
        // Goes backwards, so that a name set twice ends with its oldest value, the one from before
        // the test.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->wasSet)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
    }
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved;
};

TEST_F(EnvironmentTest, NamesAreRaisedAndComparedExactlyPathBecomesDosList)
{
    set("PATH", "/usr/bin:/opt/zorvak bin:.");
    set("ZVTEST", "Value With Case");
    set("zvlower", "never found");
    set("ZVLONG", std::string(300, 'v'));
    EXPECT_EQ(platform::environmentValue("path"), "/usr/bin;/opt/zorvak bin;.");
    EXPECT_EQ(platform::environmentValue("zvTest"), "Value With Case");
    EXPECT_EQ(platform::environmentValue("zvlower"), "");
    EXPECT_EQ(platform::environmentValue("ZVTES"), "");
    EXPECT_EQ(platform::environmentValue("ZVLONG"), std::string(300, 'v')); // whole
    EXPECT_EQ(platform::environmentValue("ZVTEST=Value"), "");
    EXPECT_EQ(platform::environmentValue(""), "");
}

// Windows' reading of PATH, tested here as well: quotes around a folder are no part of its name,
// and a folder whose quotes hold a ";" is left out rather than split.
TEST(EnvironmentListTest, QuotedPathFoldersLoseTheirQuotes)
{
    struct Case {
        const char* path;
        const char* list;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\Zorvak\";C:\\bin", "C:\\Program Files\\Zorvak;C:\\bin"},
        {"C:\\a;\"C:\\b\\\";", "C:\\a;C:\\b\\;"},
        {"C:\\\"Program\" Files\\x", "C:\\Program Files\\x"},
        {"\"C:\\a;b\";C:\\c", "C:\\c"},
        {";;\"\";C:\\c", ";;;C:\\c"},
        {"\"C:\\open", "C:\\open"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::unquotedPathList(c.path), c.list) << c.path;
}

TEST(ParametersTest, ParametersAreArgvAndSizeLimitSignalIsIgnored)
{
    std::string longWord(300, 'p');
    char program[] = "/opt/zorvak";
    char first[] = "-dC:\\Work";
    char* argv[] = {program, first, longWord.data(), nullptr};
    // The count of 3 includes the program, which is parameter 0, so parameterCount gives 2.
    // Indexes outside 0 to 2 give an empty text.
    platform::initParameters(3, argv);
    EXPECT_EQ(platform::parameterCount(), 2);
    EXPECT_EQ(platform::parameter(0).str(), "/opt/zorvak");
    EXPECT_EQ(platform::parameter(1).str(), "-dC:\\Work");
    EXPECT_EQ(platform::parameter(2).str(), std::string(255, 'p'));
    EXPECT_EQ(platform::parameter(3).str(), "");
    EXPECT_EQ(platform::parameter(-1).str(), "");

    struct sigaction action {};
    // A null new action makes sigaction report the current handling without changing it;
    // initParameters must already have set the signal to be ignored.
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

} // namespace
