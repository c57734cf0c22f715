// tests/platform/runCleanupTest.cpp
// What a failed run takes back, and what the checks before its first extraction see.
#include "platform/runCleanup.h"
#include "platform/entryChecks.h"
#include "tests/scratchDirectory.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using RunCleanupTest = ScratchDirectory;

// Only what this run made goes, whole; a directory found there is never touched, nor is one the
// run removed itself and another then made again.
TEST_F(RunCleanupTest, TakesBackTheDirectoriesItMadeAndNothingElse)
{
    fs::create_directory("found");
    writeFile("found/KEEP.DAT", "someone else's");
    std::string reason;
    EXPECT_FALSE(platform::makeRunDirectory("found", reason));
    EXPECT_EQ(reason, "it is already there (a run that was stopped left it, or one is still going)");
    EXPECT_FALSE(platform::makeRunDirectory("gone\\deeper", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.back() == '.' || reason.back() == '\n', false) << reason;

    ASSERT_TRUE(platform::makeRunDirectory("made", reason));
    fs::create_directories("made/inner/deeper");
    writeFile("made/MESSAGES.DAT", "copy");
    writeFile("made/inner/deeper/X", "derived");
    ASSERT_TRUE(platform::makeRunDirectory("left", reason));
    fs::remove("left");
    platform::forgetRunDirectory("left");
    fs::create_directory("left");

    platform::takeBackRun();

    EXPECT_FALSE(fs::exists("made"));
    EXPECT_TRUE(fs::exists("found/KEEP.DAT"));
    EXPECT_TRUE(fs::exists("left"));
    // Once taken back, nothing is left to take: a second call finds nothing.
    ASSERT_TRUE(platform::makeRunDirectory("again", reason));
    platform::forgetRunDirectory("again");
    platform::takeBackRun();
    EXPECT_TRUE(fs::exists("again"));
}

TEST_F(RunCleanupTest, PutsTheSetAsideFileBackInPlaceOfWhatTheCompressorLeft)
{
    writeFile("NEW.qwk.!!!old", "older packet");
    writeFile("NEW.qwk", "half a packet");
    platform::putBackOnFailure("NEW.qwk.!!!old", "NEW.qwk");
    platform::takeBackRun();
    EXPECT_EQ(readFile("NEW.qwk"), "older packet");
    EXPECT_FALSE(fs::exists("NEW.qwk.!!!old"));

    // With nothing set aside, what is under the name goes; kept, it stays.
    writeFile("OTHER.qwk", "half a packet");
    platform::putBackOnFailure("", "OTHER.qwk");
    platform::takeBackRun();
    EXPECT_FALSE(fs::exists("OTHER.qwk"));
    writeFile("MADE.qwk", "a whole packet");
    platform::putBackOnFailure("", "MADE.qwk");
    platform::keepReplacement();
    platform::takeBackRun();
    EXPECT_TRUE(fs::exists("MADE.qwk"));
}

TEST_F(RunCleanupTest, EntryFactsTellTheKindsApart)
{
    writeFile("A.QWK", "packet");
    fs::create_directory("DIR.QWK");
    EXPECT_EQ(platform::entryFacts("A.QWK").kind, platform::EntryKind::file);
    EXPECT_TRUE(platform::entryFacts("A.QWK").readable);
    EXPECT_TRUE(platform::entryFacts("A.QWK").writable);
    EXPECT_EQ(platform::entryFacts("DIR.QWK").kind, platform::EntryKind::folder);
    EXPECT_EQ(platform::entryFacts("NOSUCH.QWK").kind, platform::EntryKind::missing);
    EXPECT_EQ(platform::entryFacts("NOSUCH\\A.QWK").kind, platform::EntryKind::missing);
    // Found by the case rule, as every other name.
    EXPECT_EQ(platform::entryFacts("a.qwk").kind, platform::EntryKind::file);
    fs::permissions("A.QWK", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(platform::entryFacts("A.QWK").writable);
    fs::permissions("A.QWK", fs::perms::owner_all);
}

// The lock tells two holders apart; once let go, its file is gone and the next one takes it.
TEST_F(RunCleanupTest, LockOnTheNewFileIsTakenOnceAndLeavesNothing)
{
    ASSERT_TRUE(platform::lockNewFile("NEW.qwk"));
    EXPECT_TRUE(fs::exists("NEW.qwk.!!!lock"));
    // A second taking is another run's, as far as the lock can tell: it fails, and the first holds.
    EXPECT_FALSE(platform::lockNewFile("NEW.qwk"));
    EXPECT_FALSE(platform::lockNewFile("new.QWK"));
    platform::releaseNewFileLock();
    EXPECT_FALSE(fs::exists("NEW.qwk.!!!lock"));
    // One that a killed run left is taken over.
    writeFile("NEW.qwk.!!!lock", "");
    ASSERT_TRUE(platform::lockNewFile("NEW.qwk"));
    platform::releaseNewFileLock();
    EXPECT_FALSE(fs::exists("NEW.qwk.!!!lock"));
}

} // namespace
