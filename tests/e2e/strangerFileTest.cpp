// tests/e2e/strangerFileTest.cpp
// Whole runs with a stranger's archiver or zorvak.cfg within reach: each is passed over as if absent.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace e2e {
namespace {

// A user id that no file of the test run has; chown to it needs root, as CI has.
constexpr uid_t strangerId = 54321;

// A program that leaves a mark when it runs, and then does the real archiver's work.
void markingArchiver(const fs::path& path, const std::string& real)
{
    writeScript(path, "PATH=/usr/bin:/bin\ntouch '" + (path.parent_path() / "RAN").string() + "'\nexec '" + (binDir() / real).string()
                          + "' \"$@\"\n");
}

void makeWorldWritable(const fs::path& path)
{
    fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
}

bool giveToStranger(const fs::path& path)
{
    return ::chown(path.c_str(), strangerId, strangerId) == 0;
}

struct StrangerCase {
    const char* what;
    bool needsRoot;   // hands a file to another user
    // Plants the stranger's file; returns the PATH for the run (empty: build/bin) and sets the
    // options the merge is checked with.
    std::function<std::string(const Scratch&, MergeOptions&)> plant;
};

// Running Zorvak in a shared or download folder must not run a stranger's program: the default
// archivers along PATH, and the defaults instead of the stranger's zorvak.cfg, make the packet.
TEST(StrangerFileRunTest, StrangersArchiverOrConfigurationIsPassedOverAsIfAbsent)
{
    const std::string bin = binDir().string();
    const std::vector<StrangerCase> cases = {
        {"a world-writable pkunzip.exe in the current directory", false,
         [](const Scratch& s, MergeOptions&) {
             markingArchiver(s / "pkunzip.exe", "pkunzip.exe");
             makeWorldWritable(s / "pkunzip.exe");
             return std::string();
         }},
        {"a pkzip.exe in the current directory owned by another user", true,
         [](const Scratch& s, MergeOptions&) {
             markingArchiver(s / "pkzip.exe", "pkzip.exe");
             giveToStranger(s / "pkzip.exe");
             return std::string();
         }},
        {"a zorvak.cfg in the current directory owned by another user", true,
         [](const Scratch& s, MergeOptions&) {
             markingArchiver(s / "mine.exe", "pkunzip.exe");
             writeFile(s / "zorvak.cfg", "decompress = mine.exe -o\r\npersonal = Demo User\r\n");
             giveToStranger(s / "zorvak.cfg");
             return std::string();
         }},
        // Passed over as if absent: the search goes on along PATH and finds the user's own file.
        {"a world-writable zorvak.cfg in a world-writable folder along PATH, the user's own behind it", false,
         [bin](const Scratch& s, MergeOptions& options) {
             fs::create_directories(s / "shared");
             fs::create_directories(s / "own");
             markingArchiver(s / "own" / "mine.exe", "pkunzip.exe");
             writeFile(s / "shared" / "zorvak.cfg", "decompress = " + (s / "own" / "mine.exe").string() + " -o\r\n");
             makeWorldWritable(s / "shared" / "zorvak.cfg");
             fs::permissions(s / "shared", fs::perms::all);
             options.personal = "Demo User";
             options.configDir = s / "own";
             return (s / "shared").string() + ":" + (s / "own").string() + ":" + bin;
         }},
        {"a world-writable pkzip.exe along PATH before the real one", false,
         [bin](const Scratch& s, MergeOptions&) {
             fs::create_directories(s / "shared");
             markingArchiver(s / "shared" / "pkzip.exe", "pkzip.exe");
             makeWorldWritable(s / "shared" / "pkzip.exe");
             return (s / "shared").string() + ":" + bin;
         }},
    };
    for (const StrangerCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.what << "\n";
            continue;
        }
        Scratch scratch;
        makePacket(scratch / "A.QWK", {"--messages", "5", "--blocks", "2", "--personal-share", "50", "--seed", "1"});
        makePacket(scratch / "B.QWK", {"--messages", "4", "--blocks", "3", "--personal-share", "50", "--seed", "2"});
        MergeOptions options;
        options.path = c.plant(scratch, options);
        const std::vector<std::string> planted = listDirectory(scratch.root);

        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, options);

        // Nothing of the stranger's ran; what was there stays, beside the new packet.
        EXPECT_FALSE(fs::exists(scratch / "RAN"));
        EXPECT_FALSE(fs::exists(scratch / "shared" / "RAN"));
        EXPECT_FALSE(fs::exists(scratch / "own" / "RAN"));
        std::vector<std::string> after = planted;
        after.push_back("NEW.qwk");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(listDirectory(scratch.root), after);
    }
}

// The same files, trusted, are used: the tests above fail for the right reason.
TEST(StrangerFileRunTest, TheUsersOwnArchiverAndConfigurationAreUsed)
{
    Scratch scratch;
    makePacket(scratch / "A.QWK", {"--messages", "5", "--blocks", "2", "--seed", "1"});
    makePacket(scratch / "B.QWK", {"--messages", "4", "--blocks", "3", "--seed", "2"});
    markingArchiver(scratch / "mine.exe", "pkunzip.exe");
    MergeOptions options;
    options.config = "decompress = mine.exe -o\r\n";
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, options);
    EXPECT_TRUE(fs::exists(scratch / "RAN"));
}

} // namespace
} // namespace e2e
