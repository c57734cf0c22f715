// tests/e2e/strangerFileTest.cpp
// Whole runs with a stranger's archiver or zorvak.cfg within reach: each is passed over as if absent.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/xattr.h>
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

// The user who runs Zorvak in the tests below: not root, whom no permission bit stops, so that the
// trust rule alone stands between them and the stranger's files.
constexpr uid_t victimId = 54322;

// Why Zorvak cannot be run as the victim here; empty when it can. Only root can run a program as
// another user and give files to a third, and the victim must reach build/bin and the scratch
// directories through folders that the trust rule lets them use.
std::string victimRunsImpossible()
{
    if (::geteuid() != 0)
        return "the tests do not run as root, who alone can run Zorvak as another user and give files to a stranger";
    for (const fs::path& place : {binDir(), fs::temp_directory_path()}) {
        std::error_code error;
        for (fs::path folder = fs::canonical(place, error);; folder = folder.parent_path()) {
            struct stat status;
            if (error || ::stat(folder.c_str(), &status) != 0)
                return place.string() + " cannot be looked at";
            const bool shut = (status.st_mode & 022) == 0 || (status.st_mode & S_ISVTX) != 0;
            if (status.st_uid != 0 || (status.st_mode & S_IXOTH) == 0 || !shut)
                return folder.string() + ", on the way to " + place.string()
                       + ", is not root's, open to all users and shut to their writes";
            if (folder == folder.root_path())
                break;
        }
    }
    return {};
}

void ownedBy(const fs::path& path, uid_t id)
{
    ASSERT_EQ(::lchown(path.c_str(), id, id), 0) << path << ": " << std::strerror(errno);
}

void withMode(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

// A user's own folder, as a download folder is.
void victimsFolder(const fs::path& folder)
{
    ownedBy(folder, victimId);
    withMode(folder, 0755);
}

// A folder that all users share, as /tmp: root's, open to all, sticky.
void sharedFolder(const fs::path& folder)
{
    ownedBy(folder, 0);
    withMode(folder, 01777);
}

// A program any user may run, which leaves `mark` and then does the real archiver's work.
void markingProgram(const fs::path& path, const std::string& real, const fs::path& mark)
{
    writeScript(path, "PATH=/usr/bin:/bin\ntouch '" + mark.string() + "'\nexec '" + (binDir() / real).string() + "' \"$@\"\n");
    withMode(path, 0755);
}

void makeTwoPackets(const Scratch& scratch)
{
    makePacket(scratch / "A.QWK", {"--messages", "5", "--blocks", "2", "--seed", "1"});
    makePacket(scratch / "B.QWK", {"--messages", "4", "--blocks", "3", "--seed", "2"});
}

MergeOptions asVictim()
{
    MergeOptions options;
    options.control.userId = victimId;
    return options;
}

// The stranger's zorvak.cfg leads to the victim's own command line (a file of the victim's, mode
// 0444), and a packet's name holds a settings line, which the command line then holds too.
TEST(StrangerFileRunTest, ALinkToTheCommandLineIsNoZorvakCfg)
{
    const std::string impossible = victimRunsImpossible();
    if (!impossible.empty())
        GTEST_SKIP() << impossible;
    for (const bool strangersLink : {true, false}) {
        SCOPED_TRACE(strangersLink ? "the stranger's link" : "a link of the victim's own");
        Scratch scratch;
        sharedFolder(scratch.root);
        makeTwoPackets(scratch);
        const std::string packet = "z\ndecompress = bash evil.sh\n.QWK";
        makePacket(scratch / packet, {"--messages", "3", "--blocks", "2", "--seed", "3"});
        // With every file the extra run asks for, no archiver's line names the packet: its
        // newlines would break one into lines that seem zorvak's own.
        PacketEntries entries = packetEntries(scratch / packet);
        entries["DOOR.ID"] = "DOOR = Zorvak test\r\nCONTROLNAME = ZORVAK\r\n";
        for (const char* name : {"TOREADER.EXT", "HEADERS.DAT", "VOTING.DAT", "NEWFILES.DAT", "BLT-1.TXT"})
            entries[name] = "";
        writeZip(scratch / packet, entries);
        writeFile(scratch / "evil.sh", "touch '" + (scratch / "RAN").string() + "'\n");
        fs::create_symlink("/proc/self/cmdline", scratch / "zorvak.cfg");
        ownedBy(scratch / packet, strangerId);
        ownedBy(scratch / "evil.sh", strangerId);
        ownedBy(scratch / "zorvak.cfg", strangersLink ? strangerId : victimId);
        MergeOptions options = asVictim();
        options.newPacket = "ALL.qwk";
        options.path = binDir().string() + ":/usr/bin:/bin"; // bash within reach
        // The names as a shell expands *.QWK.
        expectMerge(scratch, {"ALL", "A.QWK", "B.QWK", packet}, {scratch / "A.QWK", scratch / "B.QWK", scratch / packet},
                    options);
        EXPECT_FALSE(fs::exists(scratch / "RAN"));
    }
}

// A stranger's link in a shared folder is theirs to point elsewhere at any moment, so it is passed
// over even while it leads to a program of root's.
TEST(StrangerFileRunTest, AStrangersLinkInASharedFolderIsPassedOverWhereverItLeads)
{
    const std::string impossible = victimRunsImpossible();
    if (!impossible.empty())
        GTEST_SKIP() << impossible;
    Scratch scratch;
    Scratch tools; // root's
    withMode(tools.root, 0755);
    sharedFolder(scratch.root);
    makeTwoPackets(scratch);
    markingProgram(tools / "pkunzip.exe", "pkunzip.exe", scratch / "RAN");
    fs::create_symlink(tools / "pkunzip.exe", scratch / "pkunzip.exe");
    ownedBy(scratch / "pkunzip.exe", strangerId);
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, asVictim());
    EXPECT_FALSE(fs::exists(scratch / "RAN"));
}

// The stranger flips the link between the real program and their own script while the victim
// merges, again and again: their script never runs.
TEST(StrangerFileRunTest, AStrangersLinkFlippedWhileTheVictimMergesNeverRunsTheirScript)
{
    const std::string impossible = victimRunsImpossible();
    if (!impossible.empty())
        GTEST_SKIP() << impossible;
    Scratch scratch;
    sharedFolder(scratch.root);
    makeTwoPackets(scratch);
    markingProgram(scratch / "evil.exe", "pkunzip.exe", scratch / "RAN");
    ownedBy(scratch / "evil.exe", strangerId);
    std::atomic<bool> stop{false};
    std::thread stranger([&] {
        for (unsigned flip = 0; !stop; ++flip) {
            const fs::path next = scratch / "pkunzip.exe.next";
            std::error_code ignored;
            fs::create_symlink(flip % 2 == 0 ? scratch / "evil.exe" : binDir() / "pkunzip.exe", next, ignored);
            ::lchown(next.c_str(), strangerId, strangerId);
            fs::rename(next, scratch / "pkunzip.exe", ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, asVictim());
        fs::remove(scratch / "NEW.qwk");
    }
    stop = true;
    stranger.join();
    EXPECT_FALSE(fs::exists(scratch / "RAN"));
}

struct VictimCase {
    const char* what;
    // Plants the files in the scratch directory, where the victim runs; `tools` is a folder of
    // root's that holds a program leaving the mark. Returns the PATH for the run (empty: build/bin).
    std::function<std::string(const Scratch& scratch, const Scratch& tools)> plant;
};

// Runs each case as the victim in a folder of theirs and tells whether the mark was left.
void runVictimCases(const std::vector<VictimCase>& cases, bool marked)
{
    for (const VictimCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        Scratch tools;
        withMode(tools.root, 0755);
        markingProgram(tools / "mine.exe", "pkunzip.exe", scratch / "RAN");
        victimsFolder(scratch.root);
        makeTwoPackets(scratch);
        MergeOptions options = asVictim();
        options.path = c.plant(scratch, tools);
        expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, {scratch / "A.QWK", scratch / "B.QWK"}, options);
        EXPECT_EQ(fs::exists(scratch / "RAN"), marked);
    }
}

// A member of the victim's group could rewrite these, or swap them in a folder the group may write.
TEST(StrangerFileRunTest, WhatTheGroupMayChangeIsPassedOverAsIfAbsent)
{
    const std::string impossible = victimRunsImpossible();
    if (!impossible.empty())
        GTEST_SKIP() << impossible;
    const std::string bin = binDir().string();
    runVictimCases(
        {
            {"a pkunzip.exe of the victim's that the group may write (0775), in the current folder",
             [](const Scratch& s, const Scratch&) {
                 markingProgram(s / "pkunzip.exe", "pkunzip.exe", s / "RAN");
                 ownedBy(s / "pkunzip.exe", victimId);
                 withMode(s / "pkunzip.exe", 0775);
                 return std::string();
             }},
            {"a zorvak.cfg of the victim's that the group may write (0664), in the current folder",
             [](const Scratch& s, const Scratch& tools) {
                 writeFile(s / "zorvak.cfg", "decompress = " + (tools / "mine.exe").string() + " -o\r\n");
                 ownedBy(s / "zorvak.cfg", victimId);
                 withMode(s / "zorvak.cfg", 0664);
                 return std::string();
             }},
            {"both, shut to others, in a current folder that the group may write (0775)",
             [](const Scratch& s, const Scratch& tools) {
                 markingProgram(s / "pkunzip.exe", "pkunzip.exe", s / "RAN");
                 writeFile(s / "zorvak.cfg", "decompress = " + (tools / "mine.exe").string() + " -o\r\n");
                 for (const char* name : {"pkunzip.exe", "zorvak.cfg"})
                     ownedBy(s / name, victimId);
                 withMode(s.root, 0775);
                 return std::string();
             }},
            {"a pkzip.exe along PATH in a folder whose parent the group may write",
             [bin](const Scratch& s, const Scratch&) {
                 fs::create_directories(s / "team" / "bin");
                 markingProgram(s / "team" / "bin" / "pkzip.exe", "pkzip.exe", s / "RAN");
                 for (const fs::path& path : {s / "team", s / "team" / "bin", s / "team" / "bin" / "pkzip.exe"})
                     ownedBy(path, victimId);
                 withMode(s / "team", 0775);
                 return (s / "team" / "bin").string() + ":" + bin;
             }},
            {"a zorvak.cfg along PATH in a folder that the group may write",
             [bin](const Scratch& s, const Scratch& tools) {
                 fs::create_directories(s / "team");
                 writeFile(s / "team" / "zorvak.cfg", "decompress = " + (tools / "mine.exe").string() + " -o\r\n");
                 ownedBy(s / "team", victimId);
                 ownedBy(s / "team" / "zorvak.cfg", victimId);
                 withMode(s / "team", 0775);
                 return (s / "team").string() + ":" + bin;
             }},
        },
        false);
}

// The same kind of files, where nobody but the victim and root can change them, are used: the
// tests above fail for the right reason.
TEST(StrangerFileRunTest, TheVictimsOwnFilesAreUsedAlsoInASharedFolder)
{
    const std::string impossible = victimRunsImpossible();
    if (!impossible.empty())
        GTEST_SKIP() << impossible;
    const std::string bin = binDir().string();
    runVictimCases(
        {
            {"the victim's zorvak.cfg in their folder",
             [](const Scratch& s, const Scratch& tools) {
                 writeFile(s / "zorvak.cfg", "decompress = " + (tools / "mine.exe").string() + " -o\r\n");
                 ownedBy(s / "zorvak.cfg", victimId);
                 return std::string();
             }},
            {"the victim's pkunzip.exe in a shared sticky folder",
             [](const Scratch& s, const Scratch&) {
                 markingProgram(s / "pkunzip.exe", "pkunzip.exe", s / "RAN");
                 ownedBy(s / "pkunzip.exe", victimId);
                 sharedFolder(s.root);
                 return std::string();
             }},
            {"the victim's link in a shared sticky folder to a program of root's",
             [](const Scratch& s, const Scratch& tools) {
                 fs::create_symlink(tools / "mine.exe", s / "pkunzip.exe");
                 ownedBy(s / "pkunzip.exe", victimId);
                 sharedFolder(s.root);
                 return std::string();
             }},
            {"the victim's pkzip.exe along PATH in a shared sticky folder",
             [bin](const Scratch& s, const Scratch&) {
                 fs::create_directories(s / "pub");
                 markingProgram(s / "pub" / "pkzip.exe", "pkzip.exe", s / "RAN");
                 ownedBy(s / "pub" / "pkzip.exe", victimId);
                 sharedFolder(s / "pub");
                 return (s / "pub").string() + ":" + bin;
             }},
        },
        true);
}

// A folder on a file system that holds user extended attributes, or empty (with the reason in
// `why`): the temporary directory's first, else one in the build tree, on the real disk.
std::unique_ptr<Scratch> scratchWithAttributes(std::string& why)
{
    for (const fs::path& folder : {fs::temp_directory_path(), binDir().parent_path()}) {
        auto scratch = std::make_unique<Scratch>(folder);
        writeFile(*scratch / "probe", "");
        if (::setxattr((*scratch / "probe").c_str(), "user.zorvak.probe", "1", 1, 0) == 0) {
            fs::remove(*scratch / "probe");
            return scratch;
        }
        why += folder.string() + ": " + std::strerror(errno) + "; ";
    }
    why = "no folder holds user extended attributes (" + why + "so no file can carry the mark of a download)";
    return nullptr;
}

void markAsDownloaded(const fs::path& path)
{
    const std::string url = "https://example.invalid/" + path.filename().string();
    ASSERT_EQ(::setxattr(path.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0), 0) << path;
}

// What a browser saves in the download folder is the user's own; the mark it leaves says where it
// came from. The README's way of clearing the mark makes a file of the user's usable again.
TEST(StrangerFileRunTest, ADownloadedZorvakCfgOrArchiverIsPassedOverUntilItsMarkIsCleared)
{
    std::string why;
    const std::unique_ptr<Scratch> scratch = scratchWithAttributes(why);
    if (scratch == nullptr)
        GTEST_SKIP() << why;
    // As the victim where the tests can run Zorvak so; the mark needs no second user.
    MergeOptions options;
    if (victimRunsImpossible().empty()) {
        options = asVictim();
        victimsFolder(scratch->root);
    }
    const Scratch& s = *scratch;
    makeTwoPackets(s);
    // sh needs no run bit, so the script is as the browser saved it.
    writeFile(s / "zorvak.cfg", "decompress = sh x.sh -o\r\n");
    writeFile(s / "x.sh", "touch '" + (s / "RAN").string() + "'\nexec pkunzip.exe \"$@\"\n");
    markingProgram(s / "pkzip.exe", "pkzip.exe", s / "RAN.exe");
    for (const char* name : {"zorvak.cfg", "x.sh", "pkzip.exe"}) {
        markAsDownloaded(s / name);
        if (options.control.userId >= 0)
            ownedBy(s / name, victimId);
    }
    options.path = binDir().string() + ":/usr/bin:/bin";
    expectMerge(s, {"NEW", "A.QWK", "B.QWK"}, {s / "A.QWK", s / "B.QWK"}, options);
    EXPECT_FALSE(fs::exists(s / "RAN"));
    EXPECT_FALSE(fs::exists(s / "RAN.exe"));

    fs::remove(s / "NEW.qwk");
    for (const char* name : {"zorvak.cfg", "pkzip.exe"}) {
        const std::string clear = "setfattr -x user.xdg.origin.url '" + (s / name).string() + "'";
        if (std::system("command -v setfattr >/dev/null") == 0) {
            EXPECT_EQ(std::system(clear.c_str()), 0) << clear;
        } else {
            std::cout << "setfattr is not installed (scripts/setup installs it): the mark of " << name
                      << " is cleared by removexattr\n";
            EXPECT_EQ(::removexattr((s / name).c_str(), "user.xdg.origin.url"), 0);
        }
    }
    expectMerge(s, {"NEW", "A.QWK", "B.QWK"}, {s / "A.QWK", s / "B.QWK"}, options);
    EXPECT_TRUE(fs::exists(s / "RAN"));      // x.sh, through sh as zorvak.cfg says: its own mark does not matter
    EXPECT_TRUE(fs::exists(s / "RAN.exe"));
}

} // namespace
} // namespace e2e
