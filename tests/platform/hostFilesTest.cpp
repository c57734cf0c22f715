// tests/platform/hostFilesTest.cpp
// The archivers' temporary files: the clean-up after a failure removes exactly this run's files still there;
// host paths split and joined by each host's syntax.
#include "platform/hostFiles.h"
#include "tests/scratchDirectory.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempFilesTest : public ScratchDirectory {
protected:
    void TearDown() override
    {
        platform::removeTempFiles();
        ScratchDirectory::TearDown();
    }

    // A new temporary file in the directory, closed, holding one byte; its path.
    static std::string makeTemp(const std::string& directory)
    {
        platform::HostFile file;
        std::string path;
        EXPECT_EQ(platform::createTempFile(directory, file, path), 0) << directory;
        EXPECT_EQ(platform::writeHostFile(file, "t", 1), 0);
        EXPECT_EQ(platform::closeHostFile(file), 0);
        return path;
    }

    static std::set<std::string> namesIn(const std::string& directory)
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory))
            names.insert(entry.path().filename().string());
        return names;
    }

    static std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

    // The name that follows `path`'s in a run: its count, the last 8 digits before ".tmp", plus one.
    static std::string nextName(const std::string& path)
    {
        std::string name = nameOf(path);
        const std::size_t countAt = name.size() - 12;
        const unsigned long count = std::stoul(name.substr(countAt, 8), nullptr, 16);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08lx", count + 1);
        return name.replace(countAt, 8, digits);
    }
};

// Files made in two directories in turn, some renamed into place, some removed, one name taken by
// a file of another run before this one could make it, and one name of this run made again by
// another after its own file was renamed away: the clean-up removes this run's files that are still
// there and nothing else, and the list starts afresh after it.
TEST_F(TempFilesTest, CleanupRemovesThisRunsRemainingFilesAndNothingElse)
{
    fs::create_directory("a");
    fs::create_directory("b");
    std::set<std::string> expectedA;
    std::set<std::string> expectedB;
    std::string renamedAway;
    for (int i = 0; i < 200; ++i) {
        const std::string directory = (i / 50) % 2 == 0 ? "a" : "b";
        std::set<std::string>& expected = directory == "a" ? expectedA : expectedB;
        const std::string path = makeTemp(directory);
        EXPECT_EQ(nameOf(path).rfind(".zvk", 0), 0u) << path;
        if (i % 3 == 0) {
            const std::string kept = "kept" + std::to_string(i);
            ASSERT_EQ(platform::renameHostFile(path, platform::joinHostPath(directory, kept), false), 0);
            expected.insert(kept);
            renamedAway = path;
        } else if (i % 5 == 0) {
            ASSERT_EQ(platform::removeHostFile(path), 0);
        }
    }
    writeFile(renamedAway, "another run's");
    expectedB.insert(nameOf(renamedAway));
    const std::string last = makeTemp("a");
    const std::string taken = nextName(last);
    writeFile("a/" + taken, "another run's");
    expectedA.insert(taken);
    const std::string afterTaken = makeTemp("a");
    EXPECT_NE(nameOf(afterTaken), taken);

    platform::removeTempFiles();

    EXPECT_EQ(namesIn("a"), expectedA);
    EXPECT_EQ(namesIn("b"), expectedB);
    EXPECT_EQ(readFile(renamedAway), "another run's");
    const std::string again = makeTemp("b");
    platform::removeTempFiles();
    EXPECT_FALSE(fs::exists(again));
    EXPECT_EQ(namesIn("b"), expectedB);
}

TEST(HostPathTextTest, EachHostsDirectoryPartAndJoin)
{
    struct Case {
        const char* path;
        const char* posix;
        const char* windows;
    };
    const Case cases[] = {
        {"A.QWK", ".", "."},
        {"dir/A.QWK", "dir", "dir"},
        {"/A.QWK", "/", "/"},
        {"dir\\A.QWK", ".", "dir"},
        {"C:A.QWK", ".", "C:"},
        {"C:\\A.QWK", ".", "C:\\"},
        {"C:\\dir\\A.QWK", ".", "C:\\dir"},
        {"\\\\server\\share\\A.QWK", ".", "\\\\server\\share"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::posixDirectoryOf(c.path), c.posix) << c.path;
        EXPECT_EQ(platform::windowsDirectoryOf(c.path), c.windows) << c.path;
    }
    EXPECT_EQ(platform::posixJoinPath("", "A"), "A");
    EXPECT_EQ(platform::posixJoinPath("d", "A"), "d/A");
    EXPECT_EQ(platform::posixJoinPath("d/", "A"), "d/A");
    EXPECT_EQ(platform::posixJoinPath("d\\", "A"), "d\\/A");
    EXPECT_EQ(platform::windowsJoinPath("", "A"), "A");
    EXPECT_EQ(platform::windowsJoinPath("d", "A"), "d\\A");
    EXPECT_EQ(platform::windowsJoinPath("d/", "A"), "d/A");
    EXPECT_EQ(platform::windowsJoinPath("C:", "A"), "C:A");
    EXPECT_EQ(platform::windowsJoinPath("C:\\", "A"), "C:\\A");
}

} // namespace
