// tests/platform/trustTest.cpp
// The trust rule on POSIX: the file, every link and every folder on its path, and the download mark.
#include "platform/trust.h"
#include "tests/scratchDirectory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A user id that no file of the test run has; only root can give a file to it.
constexpr uid_t strangerId = 54321;

class TrustTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        // Every case below lies under the scratch folder, so its own path must pass the rule.
        for (fs::path folder = root; ; folder = folder.parent_path()) {
            struct stat status;
            ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
            const bool owned = status.st_uid == ::geteuid() || status.st_uid == 0;
            const bool shut = (status.st_mode & 022) == 0 || (status.st_mode & S_ISVTX) != 0;
            if (!owned || !shut)
                GTEST_SKIP() << "the scratch folder lies in " << folder
                             << ", which the trust rule refuses (set TMPDIR to a folder of your own)";
            if (folder == folder.root_path())
                break;
        }
    }

    static void file(const std::string& path, mode_t mode)
    {
        writeFile(path, "settings\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    static void folder(const std::string& path, mode_t mode)
    {
        fs::create_directories(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
};

struct TrustCase {
    std::string path;
    bool trusted;
};

// Both calls judge alike; the open one hands over the very file.
void expectJudged(const std::vector<TrustCase>& cases)
{
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::isTrustedFile(c.path), c.trusted);
        const std::intptr_t handle = platform::openTrustedFile(c.path);
        EXPECT_EQ(handle >= 0, c.trusted);
        if (handle >= 0) {
            char first = 0;
            EXPECT_EQ(::read(static_cast<int>(handle), &first, 1), 1);
            EXPECT_EQ(first, 's');
            ::close(static_cast<int>(handle));
        }
    }
}

TEST_F(TrustTest, TheFileAndEveryFolderOnItsPathAreTheUsersOrRootsAndShutToOthers)
{
    file("own.cfg", 0644);
    file("run.exe", 0755);
    file("readOnly.cfg", 0444);
    file("group.cfg", 0664);
    file("groupRun.exe", 0775);
    file("open.cfg", 0646);
    folder("sub", 0755);
    file("sub/own.cfg", 0644);
    folder("groupDir", 0775);
    file("groupDir/own.cfg", 0644);
    folder("openDir", 0757);
    file("openDir/own.cfg", 0644);
    folder("stickyDir", 01777);
    file("stickyDir/own.cfg", 0644);
    file("stickyDir/group.cfg", 0664);
    folder("stickyDir/inner", 0755);
    file("stickyDir/inner/own.cfg", 0644);
    folder("groupDir/deeper", 0755);
    file("groupDir/deeper/own.cfg", 0644);
    const std::vector<TrustCase> cases = {
        {"own.cfg", true},
        {root + "/own.cfg", true},
        {"./sub/../own.cfg", true},
        {"run.exe", true},
        {"readOnly.cfg", true},
        {"sub/own.cfg", true},
        // Writable by group or others: the file itself, or any folder above it.
        {"group.cfg", false},
        {"groupRun.exe", false},
        {"open.cfg", false},
        {"groupDir/own.cfg", false},
        {"groupDir/deeper/own.cfg", false},
        {"openDir/own.cfg", false},
        // A sticky folder may be writable by all: nobody else can rename what the user owns.
        {"stickyDir/own.cfg", true},
        {"stickyDir/inner/own.cfg", true},
        {"stickyDir/group.cfg", false},
        // Only a regular file that is there.
        {"sub", false},
        {"missing.cfg", false},
        {"own.cfg/", false},
        {"own.cfg/.", false},
        {"own.cfg/../own.cfg", false},
        {"", false},
    };
    expectJudged(cases);
}

// A link is followed by hand: where it points is judged folder by folder, as written.
TEST_F(TrustTest, EveryLinkOnTheWayAndWhereItLeadsAreJudged)
{
    file("own.cfg", 0644);
    file("group.cfg", 0664);
    folder("sub", 0755);
    file("sub/own.cfg", 0644);
    folder("groupDir", 0775);
    file("groupDir/own.cfg", 0644);
    folder("stickyDir", 01777);
    fs::create_symlink("own.cfg", "toOwn.cfg");
    fs::create_symlink("toOwn.cfg", "toToOwn.cfg");
    fs::create_symlink(root + "/sub", "absoluteSub");
    fs::create_symlink("../own.cfg", "sub/up.cfg");
    fs::create_symlink("group.cfg", "toGroup.cfg");
    fs::create_symlink("groupDir/own.cfg", "throughGroup.cfg");
    fs::create_symlink("groupDir", "toGroupDir");
    fs::create_symlink(root + "/own.cfg", "stickyDir/own.cfg");
    fs::create_symlink("missing.cfg", "dangling.cfg");
    fs::create_symlink("loopB.cfg", "loopA.cfg");
    fs::create_symlink("loopA.cfg", "loopB.cfg");
    fs::create_symlink("sub", "toSub");
    fs::create_symlink("/proc/self/cmdline", "cmdline.cfg");
    const std::vector<TrustCase> cases = {
        {"toOwn.cfg", true},
        {"toToOwn.cfg", true},
        {"absoluteSub/own.cfg", true},
        {"sub/up.cfg", true},
        {"toSub/../own.cfg", true},     // ".." after a link leaves where the link leads
        {"stickyDir/own.cfg", true},    // the user's own link in a sticky folder
        {"toGroup.cfg", false},
        {"throughGroup.cfg", false},
        {"toGroupDir/own.cfg", false},
        {"dangling.cfg", false},
        {"loopA.cfg", false},
        {"toSub", false},
        // The user's own command line, mode 0444: made up by the kernel as it is read.
        {"cmdline.cfg", false},
        {"/proc/self/cmdline", false},
    };
    expectJudged(cases);
}

TEST_F(TrustTest, AFifoOrADeviceIsNeverOpened)
{
    ASSERT_EQ(::mkfifo("fifo.cfg", 0644), 0);
    fs::create_symlink("/dev/zero", "zero.cfg");
    // A FIFO without a writer would block an open for ever: the test would hang, not fail.
    expectJudged({{"fifo.cfg", false}, {"zero.cfg", false}, {"/dev/null", false}});
}

TEST_F(TrustTest, AFileCarryingTheMarkOfADownloadIsNotTrusted)
{
    file("saved.cfg", 0644);
    file("cleared.cfg", 0644);
    const char url[] = "https://example.invalid/zorvak.cfg";
    if (::setxattr("saved.cfg", platform::downloadMark, url, sizeof url - 1, 0) != 0
        || ::setxattr("cleared.cfg", platform::downloadMark, url, sizeof url - 1, 0) != 0)
        GTEST_SKIP() << "the file system of " << root << " holds no user extended attributes: " << std::strerror(errno);
    ASSERT_EQ(::removexattr("cleared.cfg", platform::downloadMark), 0);
    // Another attribute is no mark.
    ASSERT_EQ(::setxattr("cleared.cfg", "user.comment", "mine", 4, 0), 0);
    fs::create_symlink("saved.cfg", "toSaved.cfg");
    expectJudged({{"saved.cfg", false}, {"toSaved.cfg", false}, {"cleared.cfg", true}});
}

// Only root can make another user's files.
TEST_F(TrustTest, AStrangersFileLinkOrFolderOnTheWayIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    file("own.cfg", 0644);
    file("theirs.cfg", 0644);
    folder("theirDir", 0755);
    file("theirDir/own.cfg", 0644);
    folder("stickyDir", 01777);
    fs::create_symlink(root + "/own.cfg", "stickyDir/theirLink.cfg");
    fs::create_symlink(root + "/own.cfg", "stickyDir/ownLink.cfg");
    ASSERT_EQ(::chown("theirs.cfg", strangerId, strangerId), 0);
    ASSERT_EQ(::chown("theirDir", strangerId, strangerId), 0);
    ASSERT_EQ(::lchown("stickyDir/theirLink.cfg", strangerId, strangerId), 0);
    // A sticky folder of theirs: they may rename anything in it.
    folder("theirSticky", 01777);
    file("theirSticky/own.cfg", 0644);
    ASSERT_EQ(::chown("theirSticky", strangerId, strangerId), 0);
    expectJudged({
        {"own.cfg", true},
        {"theirs.cfg", false},
        {"theirDir/own.cfg", false},
        {"stickyDir/theirLink.cfg", false},
        {"stickyDir/ownLink.cfg", true},
        {"theirSticky/own.cfg", false},
    });
}

} // namespace
