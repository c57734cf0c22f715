// tests/e2e/failureTest.cpp
// The table of failures as whole runs: each fatal error's message, stream and bytes, its exit
// code, that nothing but the sources and an existing new packet is left, and that the same
// command merges once its cause is mended.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// The run directory holds the packets and the work directories; fake archivers live beside it.
fs::path runDir(const Scratch& scratch)
{
    return scratch / "run";
}

fs::path fakeDir(const Scratch& scratch)
{
    return scratch / "fakes";
}

void smallPacket(const fs::path& path, const std::string& seed)
{
    // CONTROL.DAT names no user: the work directories hold no PERSONAL.NDX.
    makePacket(path, {"--messages", "3", "--blocks", "2", "--spread", "--conferences", "1", "--seed", seed, "--user", ""});
}

// A packet as makepacket writes it, then changed entry by entry.
void alteredPacket(const fs::path& path, const std::function<void(std::map<std::string, std::string>&)>& change)
{
    smallPacket(path, "5");
    std::map<std::string, std::string> entries = zipEntries(path);
    change(entries);
    writeZip(path, entries);
}

// A pkunzip.exe that does `action` (shell) when its last argument, the target directory, matches
// `target` (a case pattern) and hands every other call to the real one.
void fakeDecompressor(const Scratch& scratch, const std::string& target, const std::string& action)
{
    writeScript(fakeDir(scratch) / "pkunzip.exe",
                "PATH=/usr/bin:/bin\nfor last; do :; done\ncase \"$last\" in " + target + ") " + action
                    + ";; esac\nexec '" + (binDir() / "pkunzip.exe").string() + "' \"$@\"\n");
}

// The folder made read-only for this process, or the reason it cannot be: root writes into a
// folder of mode 0555 all the same, so root gets a read-only mount of it instead.
std::string makeReadOnlyFolder(const fs::path& folder)
{
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() == 0) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("cannot mount read-only here: ") + std::strerror(errno);
    }
    std::error_code error;
    if (fs::create_directory(folder / "probe", error)) {
        fs::remove(folder / "probe", error);
        return "no way to make a read-only folder here";
    }
    return "";
}

void undoReadOnlyFolder(const fs::path& folder)
{
    if (::geteuid() == 0)
        ::umount2(folder.c_str(), MNT_DETACH);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

struct FailureCase {
    const char* what;
    std::function<void(const Scratch&)> setup;
    std::vector<std::string> params;
    bool indexed; // the index scan ran and wrote its progress line before the failure
    std::string message;
    std::string because;   // the reason line without its full stop; empty: none
    std::vector<std::string> runDirAfter;
    // What a user then does so that the same command merges; null: nothing (a next run merges).
    std::function<void(const Scratch&)> mend;
    std::vector<std::string> againParams = {};   // the command that then merges; empty: the same
};

// Stands in a message for the run directory's full path, which only the run knows.
const std::string runPlaceholder = "<run>";

const std::string seven = "Error compressing the new combined mail packet, ";
const std::string already = "it is already there (a run that was stopped left it, or one is still going)";

std::vector<FailureCase> failureCases()
{
    const auto onePacket = [](const Scratch& s) { smallPacket(runDir(s) / "A.QWK", "1"); };
    const auto twoPackets = [](const Scratch& s) {
        smallPacket(runDir(s) / "A.QWK", "1");
        smallPacket(runDir(s) / "B.QWK", "2");
    };
    const auto goodB = [](const Scratch& s) {
        fs::remove_all(runDir(s) / "B.QWK");
        smallPacket(runDir(s) / "B.QWK", "2");
    };
    const auto noFakes = [](const Scratch& s) { fs::remove_all(fakeDir(s)); };
    const std::vector<std::string> both = {"A.QWK", "B.QWK"};
    return {
        {"work directory left over",
         [onePacket](const Scratch& s) {
             onePacket(s);
             fs::create_directory(runDir(s) / newDir);
         },
         {"NEW", "A.QWK"},
         false,
         "Error creating temporary work directory, ./" + newDir + ": " + already + ".",
         "",
         {newDir, "A.QWK"},
         [](const Scratch& s) { fs::remove(runDir(s) / newDir); }},
        // The new one was made and goes again; the one found stays.
        {"old work directory left over",
         [onePacket](const Scratch& s) {
             onePacket(s);
             fs::create_directory(runDir(s) / oldDir);
         },
         {"NEW", "A.QWK"},
         false,
         "Error creating temporary work directory, ./" + oldDir + ": " + already + ".",
         "",
         {oldDir, "A.QWK"},
         [](const Scratch& s) { fs::remove(runDir(s) / oldDir); }},
        {"work path that does not exist",
         onePacket,
         {"-dnowhere", "NEW", "A.QWK"},
         false,
         "Error creating temporary work directory, nowhere/" + newDir + ": No such file or directory.",
         "",
         {"A.QWK"},
         [](const Scratch& s) { fs::create_directory(runDir(s) / "nowhere"); }},
        {"no source packet",
         onePacket,
         {"-x", "NEW"},
         false,
         "Error: You did not specify enough QWK filenames on the command line.",
         "",
         {"A.QWK"},
         nullptr,
         {"-x", "NEW", "A.QWK"}},
        {"first packet missing",
         nullptr,
         {"NEW", "MISSING"},
         false,
         "Error extracting first mail packet, MISSING.qwk",
         "MISSING.qwk: no such file",
         {},
         [](const Scratch& s) { smallPacket(runDir(s) / "MISSING.qwk", "1"); }},
        // Named in full and with the host's separators, as typed with "\\" or as a pattern expands.
        {"later packet missing, named a few folders deep",
         onePacket,
         {"NEW", "A.QWK", "mail\\from\\the\\board\\MISSING.QWK"},
         false,
         "Error extracting CONTROL.DAT file from mail packet, mail/from/the/board/MISSING.QWK.",
         "mail/from/the/board/MISSING.QWK: no such file",
         {"A.QWK"},
         [](const Scratch& s) {
             fs::create_directories(runDir(s) / "mail" / "from" / "the" / "board");
             smallPacket(runDir(s) / "mail" / "from" / "the" / "board" / "MISSING.QWK", "2");
         }},
        {"pattern that matches only the new packet",
         [](const Scratch& s) { smallPacket(runDir(s) / "ALL.QWK", "1"); },
         {"ALL", "ALL*"},
         false,
         "Error extracting first mail packet, " + runPlaceholder + "/ALL*.qwk",
         runPlaceholder + "/ALL*.qwk: no such file",
         {"ALL.QWK"},
         [](const Scratch& s) { smallPacket(runDir(s) / "ALL1.QWK", "2"); }},
        {"pattern that matches nothing",
         nullptr,
         {"NEW", "NOMATCH*"},
         false,
         "Error extracting first mail packet, " + runPlaceholder + "/NOMATCH*.qwk",
         runPlaceholder + "/NOMATCH*.qwk: no such file",
         {},
         [](const Scratch& s) { smallPacket(runDir(s) / "NOMATCH1.qwk", "1"); }},
        {"source that is a folder",
         [onePacket](const Scratch& s) {
             onePacket(s);
             fs::create_directory(runDir(s) / "B.QWK");
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error extracting CONTROL.DAT file from mail packet, B.QWK.",
         "B.QWK: is a folder",
         both,
         goodB},
        // Never opened, so nothing waits for a writer that never comes.
        {"source that is a FIFO",
         [onePacket](const Scratch& s) {
             onePacket(s);
             ASSERT_EQ(::mkfifo((runDir(s) / "B.QWK").c_str(), 0644), 0);
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error extracting CONTROL.DAT file from mail packet, B.QWK.",
         "B.QWK: is not a regular file",
         both,
         goodB},
        {"source link to a device",
         [](const Scratch& s) { fs::create_symlink("/dev/zero", runDir(s) / "A.QWK"); },
         {"NEW", "A.QWK"},
         false,
         "Error extracting first mail packet, A.QWK",
         "A.QWK: is not a regular file",
         {"A.QWK"},
         [](const Scratch& s) {
             fs::remove(runDir(s) / "A.QWK");
             smallPacket(runDir(s) / "A.QWK", "1");
         }},
        {"new packet in a folder that does not exist",
         onePacket,
         {"out/NEW", "A.QWK"},
         false,
         seven + "out/NEW.qwk.",
         "out/NEW.qwk: no such folder",
         {"A.QWK"},
         [](const Scratch& s) { fs::create_directory(runDir(s) / "out"); }},
        {"new packet's name is a folder",
         [onePacket](const Scratch& s) {
             onePacket(s);
             fs::create_directory(runDir(s) / "NEW.qwk");
         },
         {"NEW", "A.QWK"},
         false,
         seven + "NEW.qwk.",
         "NEW.qwk: is a folder",
         {"A.QWK", "NEW.qwk"},
         [](const Scratch& s) { fs::remove(runDir(s) / "NEW.qwk"); }},
        {"new packet's name is no plain file name",
         onePacket,
         {"OUT.D/", "A.QWK"},
         false,
         seven + "OUT.D/.",
         "OUT.D/: is not a plain file name",
         {"A.QWK"},
         nullptr,
         {"OUT.D", "A.QWK"}},
        // The only copy of some packet, perhaps: it is the user's to choose.
        {"set-aside packet of a stopped run, and no packet of the name",
         [onePacket](const Scratch& s) {
             onePacket(s);
             writeFile(runDir(s) / "NEW.qwk.!!!old", "an older packet");
         },
         {"NEW", "A.QWK"},
         false,
         seven + "NEW.qwk.",
         "NEW.qwk: NEW.qwk.!!!old is there from a run that was stopped: keep the packet you want, delete or rename "
         "the other",
         {"A.QWK", "NEW.qwk.!!!old"},
         [](const Scratch& s) { fs::remove(runDir(s) / "NEW.qwk.!!!old"); }},
        {"existing new packet with a twin whose name differs only in case",
         [onePacket](const Scratch& s) {
             onePacket(s);
             writeZip(runDir(s) / "WEEK.qwk", {{"OLD.TXT", "older"}});
             writeFile(runDir(s) / "Week.qwk", "a twin");
         },
         {"WEEK", "A.QWK"},
         false,
         seven + "WEEK.qwk.",
         "WEEK.qwk: Week.qwk has the same name but for case",
         {"A.QWK", "WEEK.qwk", "Week.qwk"},
         [](const Scratch& s) { fs::remove(runDir(s) / "Week.qwk"); }},
        {"existing new packet that is read-only",
         [onePacket](const Scratch& s) {
             onePacket(s);
             writeZip(runDir(s) / "NEW.qwk", {{"OLD.TXT", "older"}});
             fs::permissions(runDir(s) / "NEW.qwk",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         {"NEW", "A.QWK"},
         false,
         seven + "NEW.qwk.",
         "NEW.qwk: is read-only",
         {"A.QWK", "NEW.qwk"},
         [](const Scratch& s) {
             fs::permissions(runDir(s) / "NEW.qwk", fs::perms::owner_write, fs::perm_options::add);
         }},
        {"later packet without CONTROL.DAT",
         [onePacket](const Scratch& s) {
             onePacket(s);
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e.erase("CONTROL.DAT"); });
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error extracting CONTROL.DAT file from mail packet, B.QWK.",
         "",
         both,
         goodB},
        {"later packet without MESSAGES.DAT",
         [onePacket](const Scratch& s) {
             onePacket(s);
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e.erase("MESSAGES.DAT"); });
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error extracting message file from mail packet, B.QWK.",
         "",
         both,
         goodB},
        // The last header promises a block the file does not hold.
        {"later packet shorter than its headers say",
         [onePacket](const Scratch& s) {
             onePacket(s);
             alteredPacket(runDir(s) / "B.QWK", [](auto& e) { e["MESSAGES.DAT"].resize(e["MESSAGES.DAT"].size() - 128); });
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error concatenating file B.QWK.",
         "",
         both,
         goodB},
        {"later extraction that leaves no MESSAGES.DAT",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             fakeDecompressor(s, "*work.old*", "exit 0");
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error concatenating file B.QWK.",
         "",
         both,
         noFakes},
        {"compressor failing",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             writeScript(fakeDir(s) / "pkzip.exe", "exit 1\n");
         },
         {"NEW", "A.QWK", "B.QWK"},
         true,
         seven + "NEW.qwk.",
         "",
         both,
         noFakes},
        // A decompressor that reports success without extracting: the run must not go on with a
        // message file that never opened, nor blame a later packet for it.
        {"first extraction that leaves nothing, one source",
         [onePacket](const Scratch& s) {
             onePacket(s);
             fakeDecompressor(s, "*", "exit 0");
         },
         {"NEW", "A.QWK"},
         false,
         "Error extracting first mail packet, A.QWK",
         "",
         {"A.QWK"},
         noFakes},
        {"first extraction that leaves nothing, two sources",
         [twoPackets](const Scratch& s) {
             twoPackets(s);
             fakeDecompressor(s, "*work.new*", "exit 0");
         },
         {"NEW", "A.QWK", "B.QWK"},
         false,
         "Error extracting first mail packet, A.QWK",
         "",
         both,
         noFakes},
    };
}

std::string placed(std::string text, const Scratch& scratch)
{
    if (const std::size_t at = text.find(runPlaceholder); at != std::string::npos)
        text.replace(at, runPlaceholder.size(), fs::canonical(runDir(scratch)).string());
    return text;
}

TEST(FailureRunTest, FatalErrorsShowTheirMessageAndLeaveNothingInTheWay)
{
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        fs::create_directory(runDir(scratch));
        fs::create_directory(fakeDir(scratch));
        if (c.setup)
            c.setup(scratch);
        const std::string path = fakeDir(scratch).string() + ":" + binDir().string();
        const std::string because = c.because.empty() ? "" : placed(c.because, scratch) + "." + eol;

        const RunResult result = runZorvak(c.params, runDir(scratch), path);

        EXPECT_EQ(consoleOf(result),
                  (Console{banner + (c.indexed ? indexLine : ""), fatalLine(placed(c.message, scratch)) + because}))
            << result.err;
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(listDirectory(runDir(scratch)), c.runDirAfter);

        if (c.mend)
            c.mend(scratch);
        const RunResult again = runZorvak(c.againParams.empty() ? c.params : c.againParams, runDir(scratch), path);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_FALSE(fs::exists(runDir(scratch) / newDir));
        EXPECT_FALSE(fs::exists(runDir(scratch) / oldDir));
    }
}

// The checks that a process of root passes whatever the file's mode: a new packet whose folder is
// not writable (for root a read-only mount), and a source that cannot be read.
TEST(FailureRunTest, UnwritableFolderOfTheNewPacketIsFoundBeforeTheFirstExtraction)
{
    Scratch scratch;
    smallPacket(scratch / "A.QWK", "1");
    const std::string failure = makeReadOnlyFolder(scratch / "out");
    if (!failure.empty())
        GTEST_SKIP() << failure;
    const RunResult result = runZorvak({"out/NEW", "A.QWK"}, scratch.root);
    undoReadOnlyFolder(scratch / "out");
    EXPECT_EQ(consoleOf(result),
              (Console{banner, fatalBecause(seven + "out/NEW.qwk.", "out/NEW.qwk", "the folder is not writable")}))
        << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "out"}));
    EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});
}

// Root reads every file, so a test run as root runs Zorvak as another user, to whom the scratch
// folder and the readable packet belong.
TEST(FailureRunTest, UnreadableSourceIsFoundBeforeTheFirstExtraction)
{
    constexpr uid_t userId = 54323;
    Scratch scratch;
    smallPacket(scratch / "A.QWK", "1");
    smallPacket(scratch / "B.QWK", "2");
    RunControl control;
    if (::geteuid() == 0) {
        control.userId = userId;
        for (const fs::path& path : {scratch.root, scratch / "A.QWK"})
            ASSERT_EQ(::chown(path.c_str(), userId, userId), 0) << path;
        ::chmod(scratch.root.c_str(), 0755);
    }
    fs::permissions(scratch / "B.QWK", fs::perms::none);

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, "", control);

    fs::permissions(scratch / "B.QWK", fs::perms::owner_all);
    if (result.exitCode == 126 || result.err.find("Cannot find archive utility") != std::string::npos)
        GTEST_SKIP() << "Zorvak cannot run as another user here: " << result.err;
    EXPECT_EQ(consoleOf(result),
              (Console{banner, fatalBecause("Error extracting CONTROL.DAT file from mail packet, B.QWK.", "B.QWK",
                                            "cannot be read")}))
        << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK"}));
}

// Two runs that make the same packet with work directories of their own: the later one stops
// before it extracts anything; the earlier one ends well, and so does a run after both.
TEST(FailureRunTest, SecondRunMakingTheSamePacketStopsBeforeItExtractsAnything)
{
    Scratch scratch;
    fs::create_directory(scratch / "fakes");
    fs::create_directory(scratch / "first");
    fs::create_directory(scratch / "second");
    smallPacket(scratch / "A.QWK", "1");
    smallPacket(scratch / "B.QWK", "2");
    writeZip(scratch / "NEW.qwk", {{"OLD.TXT", "an older packet"}});
    // The first run's compressor waits until the second run has ended.
    const fs::path begun = scratch / "begun";
    const fs::path secondDone = scratch / "second-done";
    writeScript(scratch / "fakes" / "pkzip.exe", "PATH=/usr/bin:/bin\ntouch '" + begun.string() + "'\nwhile [ ! -e '"
                                                     + secondDone.string() + "' ]; do sleep 0.01; done\nexec '"
                                                     + (binDir() / "pkzip.exe").string() + "' \"$@\"\n");
    RunResult second;
    RunControl control;
    control.whileRunning = [&](int, const std::atomic<bool>& ended) {
        while (!ended && !fs::exists(begun))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ended)
            second = runZorvak({"-dsecond", "NEW", "A.QWK", "B.QWK"}, scratch.root);
        writeFile(secondDone, "");
    };

    const RunResult first = runZorvak({"-dfirst", "NEW", "A.QWK", "B.QWK"}, scratch.root,
                                      (scratch / "fakes").string() + ":" + binDir().string(), control);

    EXPECT_EQ(consoleOf(second),
              (Console{banner, fatalBecause(seven + "NEW.qwk.", "NEW.qwk", "another run is making it")}))
        << second.err;
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(listDirectory(scratch / "second"), std::vector<std::string>{});
    EXPECT_EQ(listDirectory(scratch / "first"), std::vector<std::string>{});
    EXPECT_EQ(
        zipEntry(scratch / "NEW.qwk", "MESSAGES.DAT"),
        mergedMessages({zipEntry(scratch / "A.QWK", "MESSAGES.DAT"), zipEntry(scratch / "B.QWK", "MESSAGES.DAT")}));
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk", "begun", "fakes",
                                                                     "first", "second", "second-done"}));
    const RunResult after = runZorvak({"-dsecond", "NEW", "A.QWK", "B.QWK"}, scratch.root);
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

} // namespace
} // namespace e2e
