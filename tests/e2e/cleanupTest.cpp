// tests/e2e/cleanupTest.cpp
// Whole runs whose clean-up steps fail: the merge still ends well and nothing is lost.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {
namespace {

void packet(const fs::path& path, const std::string& seed)
{
    // CONTROL.DAT names no user: the work directories hold no PERSONAL.NDX.
    makePacket(path, {"--messages", "5", "--blocks", "3", "--spread", "--conferences", "3", "--seed", seed, "--user", ""});
}

std::string realDecompressor()
{
    return "'" + (binDir() / "pkunzip.exe").string() + "'";
}

std::string fakePath(const Scratch& scratch)
{
    return (scratch / "fakes").string() + ":" + binDir().string();
}

// The failed removal used to stay pending until the index writer's first check, which then
// ended the run with a run-time error although every index file could be written.
TEST(CleanupRunTest, OldWorkDirectoryThatCannotBeRemovedStaysAndTheRunEndsWell)
{
    Scratch scratch;
    fs::create_directory(scratch / "fakes");
    const std::vector<fs::path> sources = {scratch / "A.QWK", scratch / "B.QWK"};
    packet(sources[0], "1");
    packet(sources[1], "2");
    writeScript(scratch / "fakes" / "pkunzip.exe",
                "PATH=/usr/bin:/bin\nfor last; do :; done\n" + realDecompressor() + " \"$@\" || exit\n"
                "case \"$last\" in *work.old*) touch \"$last\"STRAY.TXT;; esac\n");
    MergeOptions options;
    options.path = fakePath(scratch);
    options.oldDirLeft = {"STRAY.TXT"};
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);
}

// A later MESSAGES.DAT that cannot be deleted used to leave its error pending, so the next
// packet counted 0 blocks and vanished from the new packet without a word.
TEST(CleanupRunTest, OldMessageFileThatCannotBeDeletedDoesNotLoseTheNextPacket)
{
    Scratch scratch;
    // Root ignores a read-only directory, so root makes the file immutable instead.
    const std::string lock = "chattr +i \"$dir\"/* 2>/dev/null || chmod a-w \"$dir\"";
    const std::string unlock = "chattr -i \"$dir\"/* 2>/dev/null; chmod u+w \"$dir\"";
    fs::create_directory(scratch / "probe");
    writeFile(scratch / "probe" / "f", "x");
    run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir=probe; " + lock}, scratch.root, {});
    std::error_code error;
    const bool locked = !fs::remove(scratch / "probe" / "f", error);
    run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir=probe; " + unlock}, scratch.root, {});
    if (!locked)
        GTEST_SKIP() << "no way to make a file undeletable here";

    fs::create_directory(scratch / "fakes");
    const std::vector<fs::path> sources = {scratch / "A.QWK", scratch / "B.QWK", scratch / "C.QWK"};
    packet(sources[0], "1");
    packet(sources[1], "2");
    packet(sources[2], "3");
    // Only B's file is locked; the next call unlocks it so that C's can take its place.
    writeScript(scratch / "fakes" / "pkunzip.exe",
                "PATH=/usr/bin:/bin\nfor last; do :; done\ndir=\"${last%/}\"\n"
                "case \"$last\" in *work.old*) " + unlock + ";; esac\n"
                + realDecompressor() + " \"$@\" || exit\n"
                "case \"$*\" in *B.QWK*work.old*) " + lock + ";; esac\n");
    MergeOptions options;
    options.path = fakePath(scratch);
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK", "C.QWK"}, sources, options);
    run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; chattr -R -i . 2>/dev/null; chmod -R u+w ."}, scratch.root, {});
}

TEST(CleanupRunTest, CompressorThatKeepsItsFilesLeavesTheNewWorkDirectory)
{
    Scratch scratch;
    const std::vector<fs::path> sources = {scratch / "A.QWK", scratch / "B.QWK"};
    packet(sources[0], "1");
    packet(sources[1], "2");
    const std::string merged = mergedMessages({zipEntry(sources[0], "MESSAGES.DAT"), zipEntry(sources[1], "MESSAGES.DAT")});
    MergeOptions options;
    options.config = "compress=pkzip.exe\r\n";
    options.newDirLeft = {"CONTROL.DAT", "MESSAGES.DAT"};
    for (const auto& [name, records] : expectedIndexes(merged, ""))
        options.newDirLeft.push_back(name);
    std::sort(options.newDirLeft.begin(), options.newDirLeft.end());
    expectMerge(scratch, {"NEW", "A.QWK", "B.QWK"}, sources, options);
}

} // namespace
} // namespace e2e
