// tests/e2e/faultTest.cpp
// Whole runs under faults: full disks, unusable work paths, archivers that die, interrupts, memory.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/referenceNumber.h"

#include "driver/errorSites.h"
#include "extras/errorSites.h"
#include "index/errorSites.h"
#include "messages/errorSites.h"
#include "platform/errorSites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// The run directory holds the packets and the work directories; fake archivers live beside it.
struct FaultRun {
    Scratch scratch;
    fs::path run = scratch / "run";
    fs::path fakes = scratch / "fakes";
    FaultRun()
    {
        fs::create_directory(run);
        fs::create_directory(fakes);
    }
    std::string path() const { return fakes.string() + ":" + binDir().string(); }
};

void packet(const fs::path& path, const std::string& seed, const std::string& messages = "4",
            const std::string& blocks = "25")
{
    // CONTROL.DAT names no user: the index records are the conferences' alone.
    makePacket(path, {"--messages", messages, "--blocks", blocks, "--conferences", "1", "--seed", seed,
                      "--user", ""});
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// An archiver that does `action` (shell) when its arguments match `when` (a case pattern) and
// hands every call, or every other call, to the real one.
void wrapArchiver(const FaultRun& f, const std::string& name, const std::string& when, const std::string& action)
{
    writeScript(f.fakes / name, "PATH=/usr/bin:/bin\nfor last; do :; done\ndir=\"${last%/}\"\ncase \"$*\" in " + when
                                    + ") " + action + ";; esac\nexec " + quoted(binDir() / name) + " \"$@\"\n");
}

// What a failed run must leave: the sources as they were, nothing else, and room for a next run.
struct Snapshot {
    std::map<fs::path, std::string> files;
    explicit Snapshot(const std::vector<fs::path>& paths)
    {
        for (const fs::path& path : paths)
            files[path] = readFile(path);
    }
    void expectUnchanged() const
    {
        for (const auto& [path, data] : files)
            EXPECT_TRUE(readFile(path) == data) << path << " was changed";
    }
};

// The same run again, with the real archivers and no fault, merges.
void expectNextRunMerges(const FaultRun& f, const std::vector<std::string>& params)
{
    const RunResult again = runZorvak(params, f.run);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(fs::exists(f.run / "NEW.qwk"));
    EXPECT_FALSE(fs::exists(f.run / newDir));
    EXPECT_FALSE(fs::exists(f.run / oldDir));
}

// A file system mounted for one test and detached when it ends, or the reason it could not be.
struct Mount {
    fs::path point;
    std::string failure;
    Mount(const fs::path& where, const char* source, const char* type, unsigned long flags, const char* data)
        : point(where)
    {
        fs::create_directories(point);
        if (::mount(source, point.c_str(), type, flags, data) != 0)
            failure = std::string("cannot mount here: ") + std::strerror(errno);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount()
    {
        if (failure.empty())
            ::umount2(point.c_str(), MNT_DETACH);
    }
};

std::string runtimeErrorLine(const std::string& number, const std::string& site)
{
    return "Runtime error " + number + " at " + site + "." + eol;
}

// The copy into the new MESSAGES.DAT meets the limit in its one chunk: the copy fails, and the
// work directories go with what they held. The extractions fit.
TEST(FaultRunTest, FileSizeLimitWhileAppendingEndsInFatalError6)
{
    FaultRun f;
    packet(f.run / "A.QWK", "1");
    packet(f.run / "B.QWK", "2");
    const std::string a = zipEntry(f.run / "A.QWK", "MESSAGES.DAT");
    const std::string b = zipEntry(f.run / "B.QWK", "MESSAGES.DAT");
    const std::uint64_t limit = a.size() + 50 * 128 + 60;
    ASSERT_LT(limit, a.size() + b.size() - 128);
    const Snapshot sources({f.run / "A.QWK", f.run / "B.QWK"});
    RunControl control;
    control.fileSizeLimit = limit;

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path(), control);

    EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error concatenating file B.QWK.")})) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    sources.expectUnchanged();
    EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK"}));
    expectNextRunMerges(f, {"NEW", "A.QWK", "B.QWK"});
}

// A disk that fills in the middle of the copy: the copy ends there, and the work directories go,
// giving the disk back. B holds three megabytes, the disk has room for half of them.
TEST(FaultRunTest, FullDiskWhileAppendingEndsInFatalError6AndGivesTheDiskBack)
{
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    FaultRun f;
    packet(f.scratch / "A.QWK", "1", "100", "1");
    packet(f.scratch / "B.QWK", "2", "12000", "2");
    const std::string a = zipEntry(f.scratch / "A.QWK", "MESSAGES.DAT");
    const std::string b = zipEntry(f.scratch / "B.QWK", "MESSAGES.DAT");
    const auto pages = [&](std::uint64_t bytes) { return (bytes + page - 1) / page; };
    // Both MESSAGES.DAT, a CONTROL.DAT in each work directory, and a page to spare.
    const std::uint64_t room = 1536 * 1024;
    const std::uint64_t size = (pages(a.size()) + pages(b.size()) + 3) * page + room;
    const Mount disk(f.run, "tmpfs", "tmpfs", 0, ("size=" + std::to_string(size)).c_str());
    if (!disk.failure.empty())
        GTEST_SKIP() << disk.failure;
    const Snapshot sources({f.scratch / "A.QWK", f.scratch / "B.QWK"});

    const RunResult result = runZorvak({"NEW", "../A.QWK", "../B.QWK"}, f.run, f.path());

    EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error concatenating file ../B.QWK.")})) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    sources.expectUnchanged();
    EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{});
}

// A disk of eight pages. The first packet's MESSAGES.DAT in lone header blocks, one block more
// than the disk holds: the decompressor fails and removes what it wrote. Exactly the size of the
// disk: the index file is made, its first record is not written, and the writer's check ends the run.
TEST(FaultRunTest, FullDiskEndsInFatalError3WhileExtractingAndRuntimeError101WhileIndexing)
{
    const std::uint64_t size = 8 * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    for (const bool indexing : {false, true}) {
        SCOPED_TRACE(indexing ? "disk full while indexing" : "disk full while extracting");
        FaultRun f;
        const Mount disk(f.run, "tmpfs", "tmpfs", 0, ("size=" + std::to_string(size)).c_str());
        if (!disk.failure.empty())
            GTEST_SKIP() << disk.failure;
        const std::uint64_t messages = indexing ? size : size + 128;
        packet(f.scratch / "A.QWK", "1", std::to_string(messages / 128 - 1), "1");
        ASSERT_EQ(zipEntry(f.scratch / "A.QWK", "MESSAGES.DAT").size(), messages);
        const Snapshot sources({f.scratch / "A.QWK"});

        const RunResult result = runZorvak({"NEW", "../A.QWK"}, f.run, f.path());

        sources.expectUnchanged();
        if (!indexing) {
            EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error extracting first mail packet, ../A.QWK")})) << result.err;
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{});
            continue;
        }
        // The disk is full after MESSAGES.DAT: the other files cannot be extracted either.
        EXPECT_EQ(consoleOf(result),
                  (Console{banner + indexLine,
                           fatalLine("Warning: some of the other files of ../A.QWK could not be extracted and are left out.")
                               + runtimeErrorLine("101", "0041:0004")}))
            << result.err;
        EXPECT_EQ(result.exitCode, 101);
        EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{});
    }
}

// Index records are gathered and written file by file, small writes held in buffers; a full disk
// must still stop the run, with its run-time error, at the write that does not fit. Two index
// files of four pages between them on a disk that has three pages left after MESSAGES.DAT.
TEST(FaultRunTest, FullDiskWhileIndexingManyRecordsEndsInRuntimeError101)
{
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    FaultRun f;
    makePacket(f.scratch / "A.QWK", {"--messages", "3000", "--blocks", "1", "--conferences", "2", "--seed", "7", "--user", ""});
    const std::string messages = zipEntry(f.scratch / "A.QWK", "MESSAGES.DAT");
    const std::uint64_t pages = (messages.size() + page - 1) / page + 3;
    const Mount disk(f.run, "tmpfs", "tmpfs", 0, ("size=" + std::to_string(pages * page)).c_str());
    if (!disk.failure.empty())
        GTEST_SKIP() << disk.failure;

    const RunResult result = runZorvak({"NEW", "../A.QWK"}, f.run, f.path());

    EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, runtimeErrorLine("101", "0041:0004")})) << result.err;
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{});
}

// An index file that the decompressor left is appended to; a file-size limit a little above its
// length stops the third record, as the system writes up to the limit.
TEST(FaultRunTest, FileSizeLimitWhileIndexingEndsAtTheRecordThatCrossesIt)
{
    FaultRun f;
    packet(f.run / "A.QWK", "1", "4", "3");
    const std::string left(10000, 'x');
    writeFile(f.scratch / "000.NDX", left);
    wrapArchiver(f, "pkunzip.exe", "*messages.dat*",
                 quoted(binDir() / "pkunzip.exe") + " \"$@\" || exit; mv " + quoted(f.scratch / "000.NDX")
                     + " \"$dir/000.NDX\"; exit 0");
    RunControl control;
    control.fileSizeLimit = left.size() + 12;

    const RunResult result = runZorvak({"NEW", "A.QWK"}, f.run, f.path(), control);

    EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, runtimeErrorLine("101", "0041:0004")})) << result.err;
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{"A.QWK"});
}

// With more index files than the platform keeps open, a record operation that fails in the
// middle ends the run with its run-time error, whichever file it met.
TEST(FaultRunTest, FailureAmongManyIndexFilesEndsInItsRuntimeError)
{
    struct Case {
        const char* what;
        std::string fault;
        std::string report;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"the 50th file's write", "write,50,101,.NDX", runtimeErrorLine("101", "0041:0004"), 101},
        {"the 30th close", "close,30,6,.NDX", runtimeErrorLine("006", "0041:0005"), 6},
        {"the 20th open of an index file", "open,20,5,.NDX", runtimeErrorLine("005", "0041:0001"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        makePacket(f.run / "A.QWK", {"--messages", "1000", "--blocks", "1", "--conferences", "60", "--seed", "8", "--user", ""});

        const RunResult result = runZorvakWithFault(c.fault, {"NEW", "A.QWK"}, f.run, f.path());

        EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, c.report})) << result.err;
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(listDirectory(f.run), std::vector<std::string>{"A.QWK"});
    }
}

TEST(FaultRunTest, WorkPathThatCannotTakeTheWorkDirectoriesEndsInFatalError1)
{
    struct Case {
        const char* what;
        std::string option;
        std::string message;
    };
    const std::string text = "Error creating temporary work directory, ";
    const std::vector<Case> cases = {
        {"read-only work path", "-dlocked", text + "locked/" + newDir + ": Read-only file system."},
        {"work path under a missing directory", "-dgone\\deeper",
         text + "gone/deeper/" + newDir + ": No such file or directory."},
        {"work path that is a file", "-dA.QWK", text + "A.QWK/" + newDir + ": Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        packet(f.run / "A.QWK", "1");
        // Root writes into a directory of mode 0555 all the same: a read-only mount stops it.
        fs::create_directory(f.run / "locked");
        fs::permissions(f.run / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                              | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        std::optional<Mount> readOnly;
        if (::geteuid() == 0) {
            readOnly.emplace(f.run / "locked", (f.run / "locked").c_str(), nullptr, MS_BIND, nullptr);
            if (readOnly->failure.empty()
                && ::mount(nullptr, (f.run / "locked").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                readOnly->failure = std::string("cannot remount read-only: ") + std::strerror(errno);
        }
        std::error_code error;
        if (fs::create_directory(f.run / "locked" / "probe", error)) {
            std::cout << "[  SKIPPED ] " << c.what << ": no way to make a read-only directory here"
                      << (readOnly ? " (" + readOnly->failure + ")" : std::string()) << "\n";
            fs::remove(f.run / "locked" / "probe", error);
            continue;
        }
        const Snapshot sources({f.run / "A.QWK"});

        const RunResult result = runZorvak({c.option, "NEW", "A.QWK"}, f.run, f.path());

        // Root meets the read-only mount; anybody else the directory's mode.
        std::string message = c.message;
        if (::geteuid() != 0 && message.ends_with("Read-only file system."))
            message.replace(message.size() - 22, 22, "Permission denied.");
        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine(message)})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "locked"}));
        EXPECT_EQ(listDirectory(f.run / "locked"), std::vector<std::string>{});
        readOnly.reset();
        fs::permissions(f.run / "locked", fs::perms::owner_all, fs::perm_options::add);
    }
}

// Something else takes a work directory from under the run after an extraction: the first check
// of a file taken into it or out of it (the directory operations of platform::site) reports the
// system's refusal as a run-time error. The clean-up removes what it can and passes over the rest.
TEST(FaultRunTest, WorkDirectoryLostDuringTheRunEndsInARuntimeError)
{
    {
        SCOPED_TRACE("new work directory made unwritable");
        FaultRun f;
        // Root ignores a directory's mode, so root makes it immutable instead.
        const std::string lock = "chattr +i \"$dir\" 2>/dev/null || chmod a-w \"$dir\"";
        const std::string unlock = "chattr -i \"$dir\" 2>/dev/null; chmod u+w \"$dir\"";
        fs::create_directory(f.scratch / "probe");
        run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir=probe; " + lock}, f.scratch.root, {});
        std::error_code error;
        const bool locked = !fs::create_directory(f.scratch / "probe" / "d", error);
        run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir=probe; " + unlock}, f.scratch.root, {});
        if (!locked) {
            std::cout << "[  SKIPPED ] no way to make a directory unwritable here\n";
        } else {
            packet(f.run / "A.QWK", "1");
            writeScript(f.fakes / "pkunzip.exe", "PATH=/usr/bin:/bin\nfor last; do :; done\ndir=\"${last%/}\"\n"
                                                     + quoted(binDir() / "pkunzip.exe") + " \"$@\"\nstatus=$?\n"
                                                     + "case \"$*\" in *messages.dat*) " + lock + ";; esac\nexit $status\n");
            const Snapshot sources({f.run / "A.QWK"});

            const RunResult result = runZorvak({"NEW", "A.QWK"}, f.run, f.path());

            run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir='" + newDir + "'; " + unlock}, f.run, {});
            EXPECT_EQ(consoleOf(result), (Console{banner, runtimeErrorLine("005", "0051:0004")})) << result.err;
            EXPECT_EQ(result.exitCode, 5);
            sources.expectUnchanged();
            EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{newDir, "A.QWK"}));
            EXPECT_EQ(listDirectory(f.run / newDir), std::vector<std::string>{"MESSAGES.DAT"});

            // The old work directory, made unwritable after the first packet's other files came:
            // the delete of its CONTROL.DAT, which the next packet's would otherwise meet.
            FaultRun g;
            packet(g.run / "A.QWK", "1");
            packet(g.run / "B.QWK", "2");
            writeScript(g.fakes / "pkunzip.exe", "PATH=/usr/bin:/bin\nfor last; do :; done\ndir=\"${last%/}\"\n"
                                                     + quoted(binDir() / "pkunzip.exe") + " \"$@\"\nstatus=$?\n"
                                                     + "case \"$*\" in *A.QWK*BLT-*) " + lock + ";; esac\nexit $status\n");
            const RunResult deleting = runZorvak({"NEW", "A.QWK", "B.QWK"}, g.run, g.path());

            run("/bin/sh", {"sh", "-c", "PATH=/usr/bin:/bin; dir='" + oldDir + "'; " + unlock}, g.run, {});
            EXPECT_EQ(consoleOf(deleting), (Console{banner, runtimeErrorLine("005", "0051:0003")})) << deleting.err;
            EXPECT_EQ(deleting.exitCode, 5);
            EXPECT_EQ(listDirectory(g.run), (std::vector<std::string>{oldDir, "A.QWK", "B.QWK"}));
            EXPECT_EQ(listDirectory(g.run / oldDir), std::vector<std::string>{"CONTROL.DAT"});
        }
    }
    {
        SCOPED_TRACE("new work directory removed");
        FaultRun f;
        packet(f.run / "A.QWK", "1");
        packet(f.run / "B.QWK", "2");
        // The merged file stays open, so the append still works; the index files have no home.
        wrapArchiver(f, "pkunzip.exe", "*B.QWK*work.old*", quoted(binDir() / "pkunzip.exe") + " \"$@\" || exit; rm -r '" + newDir + "'; exit 0");
        const Snapshot sources({f.run / "A.QWK", f.run / "B.QWK"});

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path());

        EXPECT_EQ(consoleOf(result), (Console{banner, runtimeErrorLine("002", "0051:0004")})) << result.err;
        EXPECT_EQ(result.exitCode, 2);
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK"}));
    }
}

// A child that a signal ends, or that cannot be started at all, fails like one that exits with
// an error: the decompressor's fatal error for the step, or fatal error 7 for the compressor.
TEST(FaultRunTest, ArchiverEndedBySignalOrNotStartedGivesTheStepsFatalError)
{
    enum class Fake { wrapped, notExecutable, noInterpreter };
    struct Case {
        const char* what;
        std::string archiver;
        Fake fake;
        std::string when; // for wrapped: the call that the action takes
        std::string action;
        bool indexed;
        std::string message;
    };
    const std::string first = "Error extracting first mail packet, A.QWK";
    const std::string seven = "Error compressing the new combined mail packet, NEW.qwk.";
    const std::vector<Case> cases = {
        {"decompressor killed on the first packet", "pkunzip.exe", Fake::wrapped, "*", "kill -KILL $$", false, first},
        {"decompressor interrupted on the first packet", "pkunzip.exe", Fake::wrapped, "*", "kill -INT $$", false,
         first},
        {"decompressor killed on CONTROL.DAT", "pkunzip.exe", Fake::wrapped, "*B.QWK*CONTROL.DAT*", "kill -KILL $$",
         false, "Error extracting CONTROL.DAT file from mail packet, B.QWK."},
        {"decompressor interrupted on a later MESSAGES.DAT", "pkunzip.exe", Fake::wrapped, "*B.QWK*work.old*",
         "kill -INT $$", false, "Error extracting message file from mail packet, B.QWK."},
        {"decompressor killed on the first packet's other files", "pkunzip.exe", Fake::wrapped, "*A.QWK*BLT-*",
         "kill -KILL $$", false, "Error extracting CONTROL.DAT file from mail packet, A.QWK."},
        {"decompressor interrupted on a later packet's other files", "pkunzip.exe", Fake::wrapped, "*B.QWK*BLT-*",
         "kill -INT $$", false, "Error extracting CONTROL.DAT file from mail packet, B.QWK."},
        {"decompressor terminated", "pkunzip.exe", Fake::wrapped, "*", "kill -TERM $$", false, first},
        {"decompressor not executable", "pkunzip.exe", Fake::notExecutable, "", "", false, first},
        {"decompressor whose interpreter is missing", "pkunzip.exe", Fake::noInterpreter, "", "", false, first},
        {"compressor killed", "pkzip.exe", Fake::wrapped, "*", "kill -KILL $$", true, seven},
        {"compressor interrupted", "pkzip.exe", Fake::wrapped, "*", "kill -INT $$", true, seven},
        {"compressor not executable", "pkzip.exe", Fake::notExecutable, "", "", true, seven},
        {"compressor whose interpreter is missing", "pkzip.exe", Fake::noInterpreter, "", "", true, seven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        packet(f.run / "A.QWK", "1");
        packet(f.run / "B.QWK", "2");
        if (c.fake == Fake::wrapped) {
            wrapArchiver(f, c.archiver, c.when, c.action);
        } else if (c.fake == Fake::notExecutable) {
            writeFile(f.fakes / c.archiver, "#!/bin/sh\nexit 0\n");
            fs::permissions(f.fakes / c.archiver, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            writeFile(f.fakes / c.archiver, "#!/nonexistent/interpreter\nexit 0\n");
            fs::permissions(f.fakes / c.archiver, fs::perms::owner_all);
        }
        const Snapshot sources({f.run / "A.QWK", f.run / "B.QWK"});

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path());

        EXPECT_EQ(consoleOf(result), (Console{banner + (c.indexed ? indexLine : ""), fatalLine(c.message)})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK"}));
    }
}

// Bytes that deflate cannot make smaller.
std::string randomBytes(std::size_t size, std::uint64_t state)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

// A compressor that fails leaves no half packet: what a foreign one wrote in place is deleted
// (there was no packet of that name), and pkzip.exe writes beside the packet and leaves it as it was.
TEST(FaultRunTest, FailingCompressorLeavesNoHalfPacketUnderTheNewName)
{
    {
        SCOPED_TRACE("foreign compressor that writes half a packet and fails");
        FaultRun f;
        packet(f.run / "A.QWK", "1");
        packet(f.run / "B.QWK", "2");
        writeScript(f.fakes / "pkzip.exe", "PATH=/usr/bin:/bin\nhead -c 100 '../run/A.QWK' > \"$2\"\nexit 1\n");
        const Snapshot sources({f.run / "A.QWK", f.run / "B.QWK"});

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path());

        EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, fatalLine("Error compressing the new combined mail packet, NEW.qwk.")}))
            << result.err;
        EXPECT_EQ(result.exitCode, 1);
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK"}));
    }
    // B's CONTROL.DAT cannot be packed smaller than it is, so a limit a little above its size
    // lets every extraction and the merge through and stops the compressor's output.
    constexpr std::size_t controlSize = 20000;
    constexpr std::uint64_t limit = controlSize + 64;
    struct Case {
        const char* what;
        bool existing; // a packet of the new packet's name is there before the run
    };
    for (const Case& c : {Case{"pkzip.exe under a file-size limit, no packet yet", false},
                          Case{"pkzip.exe under a file-size limit, existing packet", true}}) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        packet(f.run / "A.QWK", "1", "3", "2");
        packet(f.run / "B.QWK", "2", "3", "2");
        std::map<std::string, std::string> entries = zipEntries(f.run / "B.QWK");
        entries["CONTROL.DAT"] = randomBytes(controlSize, 7);
        writeZip(f.run / "B.QWK", entries);
        std::vector<fs::path> kept = {f.run / "A.QWK", f.run / "B.QWK"};
        std::vector<std::string> runAfter = {"A.QWK", "B.QWK"};
        if (c.existing) {
            writeZip(f.run / "NEW.qwk", {{"OLD.TXT", randomBytes(controlSize, 9)}, {"MESSAGES.DAT", "old"}});
            kept.push_back(f.run / "NEW.qwk");
            runAfter.push_back("NEW.qwk");
        }
        const Snapshot before(kept);
        RunControl control;
        control.fileSizeLimit = limit;

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path(), control);

        EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, fatalLine("Error compressing the new combined mail packet, NEW.qwk.")}))
            << result.err;
        EXPECT_EQ(result.exitCode, 1);
        before.expectUnchanged();
        // Nothing under the new name, and no temporary file beside it.
        EXPECT_EQ(listDirectory(f.run), runAfter);
    }
}

// Ctrl-C reaches the whole process group: pkzip.exe ends without a temporary file behind, and
// Zorvak, once it has ended, puts the existing packet of the new name, set aside while the
// compressor ran, back as it was, removes its work directory and ends by the signal, silently.
TEST(FaultRunTest, InterruptWhileCompressingLeavesTheExistingPacketAndNoTemporaryFile)
{
    FaultRun f;
    makePacket(f.run / "A.QWK", {"--messages", "400", "--blocks", "80", "--conferences", "1", "--seed", "3", "--user", ""});
    writeZip(f.run / "NEW.qwk", {{"OLD.TXT", "an older packet of the same name"}});
    const std::string oldPacket = readFile(f.run / "NEW.qwk");
    const Snapshot before({f.run / "A.QWK"});
    bool interrupted = false;
    RunControl control;
    // pkzip.exe's temporary file shows that the packing has begun. The group is stopped while the
    // test makes sure that the file has no end record yet: pkzip.exe's last look for an interrupt
    // before the rename is still to come, so the interrupt cannot come too late.
    const auto temporaryFile = [&] {
        for (const std::string& name : listDirectory(f.run))
            if (name.rfind(".zvk", 0) == 0)
                return f.run / name;
        return fs::path();
    };
    const auto stillPacking = [&] {
        const fs::path file = temporaryFile();
        const std::string bytes = file.empty() ? std::string() : readFile(file);
        const std::string endRecord("PK\x05\x06", 4);
        return !file.empty() && (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, endRecord) != 0);
    };
    control.whileRunning = whenStopped([&] { return !temporaryFile().empty(); }, stillPacking,
                                       [](int group) { ::kill(-group, SIGINT); }, interrupted);

    const RunResult result = runZorvak({"NEW", "A.QWK"}, f.run, f.path(), control);

    ASSERT_TRUE(interrupted) << "the compressor ended before it could be interrupted";
    EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, ""})) << result.err;
    EXPECT_EQ(result.signal, SIGINT);
    before.expectUnchanged();
    EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "NEW.qwk"}));
    EXPECT_TRUE(readFile(f.run / "NEW.qwk") == oldPacket);
}

// pkunzip.exe holds an interrupt until its temporary file is gone; Zorvak then removes its work
// directories and ends by the signal.
TEST(FaultRunTest, InterruptWhileExtractingLeavesNoTemporaryFile)
{
    FaultRun f;
    makePacket(f.run / "A.QWK", {"--messages", "2000", "--blocks", "80", "--conferences", "1", "--seed", "4", "--user", ""});
    makePacket(f.run / "B.QWK", {"--messages", "2", "--seed", "5", "--user", ""});
    const Snapshot before({f.run / "A.QWK", f.run / "B.QWK"});
    bool interrupted = false;
    RunControl control;
    const auto extracting = [&] {
        for (const std::string& name : listDirectory(f.run / newDir))
            if (name.rfind(".zvk", 0) == 0)
                return true;
        return false;
    };
    control.whileRunning = whenStopped(extracting, extracting, [](int group) { ::kill(-group, SIGINT); }, interrupted);

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path(), control);

    ASSERT_TRUE(interrupted) << "the extraction ended before it could be interrupted";
    EXPECT_EQ(consoleOf(result), (Console{banner, ""})) << result.err;
    EXPECT_EQ(result.signal, SIGINT);
    before.expectUnchanged();
    EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK"}));
}

// A signal while a slow archiver runs. Ctrl-C (SIGINT) or a closed terminal (SIGHUP) reach the
// whole process group, SIGTERM from `kill` or `timeout` Zorvak alone, which hands it on to the
// archiver: either way the archiver ends, and Zorvak removes its work directories, puts an
// existing packet of the new name back and ends by that signal, with no message. SIGQUIT
// (Ctrl-\), which Zorvak ignores while a child runs, ends the archiver alone, and Zorvak reports
// that step's fatal error.
TEST(FaultRunTest, SignalWhileAnArchiverRunsEndsTheRunWithNothingLeft)
{
    struct Case {
        const char* what;
        int signalNumber;
        bool wholeGroup;
        std::string archiver;
        std::string when; // the call that is slow
        bool indexed;
        std::string message;   // empty: the run ends by the signal
    };
    const std::string first = "Error extracting first mail packet, A.QWK";
    const std::vector<Case> cases = {
        {"SIGINT while the first packet is extracted", SIGINT, true, "pkunzip.exe", "*A.QWK*", false, ""},
        {"SIGQUIT while the first packet is extracted", SIGQUIT, true, "pkunzip.exe", "*A.QWK*", false, first},
        {"SIGINT while a later packet's CONTROL.DAT is extracted", SIGINT, true, "pkunzip.exe", "*B.QWK*CONTROL.DAT*",
         false, ""},
        {"SIGHUP while a later packet's MESSAGES.DAT is extracted", SIGHUP, true, "pkunzip.exe", "*B.QWK*work.old*",
         false, ""},
        {"SIGTERM to Zorvak alone while a packet is extracted", SIGTERM, false, "pkunzip.exe", "*B.QWK*work.old*",
         false, ""},
        {"SIGINT while the new packet is compressed", SIGINT, true, "pkzip.exe", "*", true, ""},
        {"SIGTERM to Zorvak alone while the new packet is compressed", SIGTERM, false, "pkzip.exe", "*", true, ""},
        {"SIGHUP to Zorvak alone while the new packet is compressed", SIGHUP, false, "pkzip.exe", "*", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        packet(f.run / "A.QWK", "1");
        packet(f.run / "B.QWK", "2");
        writeZip(f.run / "NEW.qwk", {{"OLD.TXT", "an older packet of the same name"}});
        // Slow: it says it has begun, then becomes a wait far longer than the test's, which only a
        // signal ends; the real archiver never runs for that call. No fork after the mark: a shell
        // forks with signals held, and a child forked as the signal comes would miss it.
        const fs::path begun = f.scratch / "begun";
        wrapArchiver(f, c.archiver, c.when, "touch " + quoted(begun) + "; exec sleep 60");
        const Snapshot sources({f.run / "A.QWK", f.run / "B.QWK", f.run / "NEW.qwk"});
        bool sent = false;
        RunControl control;
        control.whileRunning = [&](int group, const std::atomic<bool>& ended) {
            while (!ended && !fs::exists(begun))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ended)
                sent = ::kill(c.wholeGroup ? -group : group, c.signalNumber) == 0;
        };

        const auto start = std::chrono::steady_clock::now();
        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, f.run, f.path(), control);

        ASSERT_TRUE(sent) << "the run ended before the archiver began";
        // The harness waits for every process that holds the console: a sleep left running would
        // hold the run for its whole minute.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50)) << "the archiver was not ended";
        const std::string shown = banner + (c.indexed ? indexLine : "");
        if (c.message.empty()) {
            EXPECT_EQ(consoleOf(result), (Console{shown, ""})) << result.err;
            EXPECT_EQ(result.signal, c.signalNumber);
        } else {
            EXPECT_EQ(consoleOf(result), (Console{shown, fatalLine(c.message)})) << result.err;
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.exitCode, 1);
        }
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk"}));
        expectNextRunMerges(f, {"NEW", "A.QWK", "B.QWK"});
    }
}

// A signal while Zorvak itself works, between its children: it ends at its next file operation,
// as a failed run ends, then by the signal. The group is stopped at the moment wanted, so the
// signal waits there.
TEST(FaultRunTest, SignalWhileZorvakItselfWorksEndsTheRunWithNothingLeft)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        FaultRun f;
        makePacket(f.run / "A.QWK", {"--messages", "20000", "--blocks", "1", "--conferences", "1", "--seed", "5"});
        writeZip(f.run / "NEW.qwk", {{"OLD.TXT", "an older packet of the same name"}});
        const Snapshot sources({f.run / "A.QWK", f.run / "NEW.qwk"});
        bool hit = false;
        RunControl control;
        // The index files are being written: Zorvak's own work, no child running.
        const auto indexing = [&] { return fs::exists(f.run / newDir / "000.NDX"); };
        control.whileRunning = whenStopped(
            indexing, [] { return true; }, [&](int group) { ::kill(group, signalNumber); }, hit);

        const RunResult result = runZorvak({"NEW", "A.QWK"}, f.run, f.path(), control);

        ASSERT_TRUE(hit) << "the run ended before the index files were begun";
        EXPECT_EQ(result.signal, signalNumber) << result.err;
        EXPECT_EQ(consoleOf(result), (Console{banner + indexLine, ""}));
        sources.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), (std::vector<std::string>{"A.QWK", "NEW.qwk"}));
    }
}

// Every checked site of the run-time error report, each met in a whole run with the real
// archivers: the record operations through the fault hook of zorvak-faults, the memory pool by
// more packet names than it holds (264 of its 329,408 bytes each until merged). The report comes
// at once, the work directories go, and the exit code is the error number.
TEST(FaultRunTest, EveryRuntimeErrorSiteReportsItsLocationAndLeavesNothing)
{
    struct Case {
        const char* what;
        std::string fault; // ZORVAK_FAULT; empty: the real zorvak, with 1,300 packet names
        Console report; // behind the banner
        int exitCode;
        // A's conferences; with 2, B's CONTROL.DAT lacks conference 1, which the merge then adds.
        std::string firstConferences = "1";
        // The blocks of each of B's four messages; 2,100 do not fit the append's buffer of 2,048.
        std::string laterBlocks = "25";
    };
    // Each packet has four messages of 25 blocks. The append of the later packet reads it in one
    // piece of its buffer of 2,048 blocks; with messages of 1,000 blocks, in three. Messages of
    // 2,100 blocks do not fit: each is hashed from the file (both packets are of one board) in 66
    // pieces, then copied piece by piece. The index scan reads the merged file in pieces of up to
    // 511 blocks: all of it at once, or with messages of 200 blocks in two.
    const std::string later = "!!!work.old\\MESSAGES.DAT";
    const std::vector<Case> cases = {
        {"end-of-file test in the walk over the first packet", "eof,1,6", {"", runtimeErrorLine("006", "0031:0001")}, 6},
        {"read of a header in the walk over the first packet", "read,2,31,!!!work.new\\MESSAGES.DAT",
         {"", runtimeErrorLine("031", "0031:0002")}, 31},
        {"read of a later packet's first piece", "read,1,31," + later, {"", runtimeErrorLine("031", "0032:0001")}, 31},
        {"read of a later packet's second piece", "read,2,5," + later,
         {"", runtimeErrorLine("005", "0032:0001")}, 5, "1", "1000"},
        {"read of a later packet's long message for its hash", "read,2,6," + later,
         {"", runtimeErrorLine("006", "0033:0001")}, 6, "1", "2100"},
        {"read of the first packet's message back for the walk for duplicates", "read,6,6,!!!work.new\\MESSAGES.DAT",
         {"", runtimeErrorLine("006", "0033:0002")}, 6},
        {"read of a later packet's long message as it is copied", "read,68,6," + later,
         {"", runtimeErrorLine("006", "0032:0001")}, 6, "1", "2100"},
        {"write of a later packet's blocks", "write,1,6", {"", runtimeErrorLine("006", "0032:0002")}, 6},
        {"read of a packet's CONTROL.DAT", "read,1,6,CONTROL.DAT", {"", runtimeErrorLine("006", "0051:0001")}, 6},
        {"a packet's CONTROL.DAT that is there cannot be opened",
         "open,1,5,CONTROL.DAT",
         {"", runtimeErrorLine("005", "0051:0001")},
         5},
        {"write of the completed CONTROL.DAT",
         "write,1,101,CONTROL.DAT",
         {indexLine, runtimeErrorLine("101", "0051:0002")},
         101,
         "2"},
        {"cut of the merged file behind its counted blocks",
         "truncate,1,6",
         {"", runtimeErrorLine("006", "0013:0001")},
         6},
        {"index file refused", "open,1,5,.NDX", {indexLine, runtimeErrorLine("005", "0041:0001")}, 5},
        {"index file cannot be made", "create,1,4,.NDX", {indexLine, runtimeErrorLine("004", "0041:0001")}, 4},
        {"size of a new index file", "size,1,6,.NDX", {indexLine, runtimeErrorLine("006", "0041:0002")}, 6},
        {"positioning in a new index file", "seek,1,6,.NDX", {indexLine, runtimeErrorLine("006", "0041:0003")}, 6},
        {"first index record meets a full disk",
         "write,1,101,.NDX",
         {indexLine, runtimeErrorLine("101", "0041:0004")},
         101},
        {"the records of the second index file meet a full disk",
         "write,2,101,.NDX",
         {indexLine, runtimeErrorLine("101", "0041:0004")},
         101,
         "2"},
        {"read of the merged file in the index scan", "read,14,31,!!!work.new\\MESSAGES.DAT",
         {indexLine, runtimeErrorLine("031", "0042:0001")}, 31},
        {"read of the second piece of the merged file in the index scan, behind 511 blocks",
         "read,15,31,!!!work.new\\MESSAGES.DAT",
         {indexLine, runtimeErrorLine("031", "0042:0001")},
         31,
         "1",
         "200"},
        {"size of the merged file at the start of the index scan", "size,1,31,!!!work.new\\MESSAGES.DAT",
         {indexLine, runtimeErrorLine("031", "0042:0002")}, 31},
        {"closing an index file", "close,1,6,.NDX", {indexLine, runtimeErrorLine("006", "0041:0005")}, 6},
        {"index records held in a buffer cannot be written before the compressor runs",
         "held,1,101,.NDX",
         {indexLine, runtimeErrorLine("101", "00F1:0001")},
         101},
        {"more packet names than the memory pool holds", "", {"", runtimeErrorLine("203", "00F0:0001")}, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRun f;
        std::vector<std::string> params = {"NEW"};
        std::vector<std::string> sources;
        if (c.fault.empty()) {
            for (int i = 0; i < 1300; ++i)
                params.push_back("P" + std::to_string(i));
        } else {
            makePacket(f.run / "A.QWK", {"--messages", "4", "--blocks", "25", "--conferences", c.firstConferences,
                                         "--seed", "1", "--user", ""});
            packet(f.run / "B.QWK", "2", "4", c.laterBlocks);
            sources = {"A.QWK", "B.QWK"};
            params.insert(params.end(), sources.begin(), sources.end());
        }
        std::vector<fs::path> sourcePaths;
        for (const std::string& source : sources)
            sourcePaths.push_back(f.run / source);
        const Snapshot before(sourcePaths);

        const RunResult result = c.fault.empty() ? runZorvak(params, f.run, f.path())
                                                 : runZorvakWithFault(c.fault, params, f.run, f.path());

        EXPECT_EQ(consoleOf(result), (Console{banner + c.report.out, c.report.err})) << result.err;
        EXPECT_EQ(result.exitCode, c.exitCode);
        before.expectUnchanged();
        EXPECT_EQ(listDirectory(f.run), sources);
        if (!c.fault.empty())
            expectNextRunMerges(f, params);
    }
    // A check added to a layer's list without a row here fails.
    const auto locationOf = [](const platform::ErrorSite& site) {
        char location[16];
        std::snprintf(location, sizeof location, " at %04X:%04X.", unsigned{site.segment}, unsigned{site.offset});
        return std::string(location);
    };
    std::vector<platform::ErrorSite> sites(platform::site::every.begin(), platform::site::every.end());
    sites.insert(sites.end(), messages::site::every.begin(), messages::site::every.end());
    sites.insert(sites.end(), ndx::site::every.begin(), ndx::site::every.end());
    sites.insert(sites.end(), extras::site::every.begin(), extras::site::every.end());
    sites.insert(sites.end(), driver::site::every.begin(), driver::site::every.end());
    for (const platform::ErrorSite& site : sites) {
        const std::string location = locationOf(site);
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                                [&](const Case& c) { return c.report.err.find(location) != std::string::npos; }))
            << "no case for the site" << location;
    }
    // Each layer numbers its own checks; no two may share a location.
    sites.insert(sites.end(), extras::site::directoryOperations.begin(), extras::site::directoryOperations.end());
    std::vector<std::string> locations;
    for (const platform::ErrorSite& site : sites)
        locations.push_back(locationOf(site));
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(std::adjacent_find(locations.begin(), locations.end()), locations.end()) << "two checks share a location";
}

// Each named packet holds 264 bytes of the 329,408-byte pool until it is merged; a later packet
// of 511 blocks or more needs a copy buffer of 65,408 bytes as well. 1,000 packets fit with it.
TEST(FaultRunTest, TooManyPacketsLeaveNoRoomForTheCopyBuffer)
{
    const struct {
        int packets;
        bool merged; // else fatal error 6 at the packet that needs the buffer
    } cases[] = {
        {1000, true},
        {1001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.packets) + " packets");
        FaultRun f;
        packet(f.run / "P0000.QWK", "1", "3", "2");
        packet(f.run / "P0001.QWK", "2", "6", "100"); // 600 blocks: a chunk of 511 needs 65,408 bytes
        std::vector<std::string> params = {"NEW", "P0000.QWK", "P0001.QWK"};
        std::vector<std::string> sources = {"P0000.QWK", "P0001.QWK"};
        for (int i = 2; i < c.packets; ++i) {
            const std::string number = std::to_string(i);
            const std::string name = "P" + std::string(4 - number.size(), '0') + number + ".QWK";
            fs::copy_file(f.run / "P0000.QWK", f.run / name);
            params.push_back(name);
            sources.push_back(name);
        }

        const RunResult result = runZorvak(params, f.run, f.path());

        std::vector<std::string> runAfter = sources;
        if (c.merged) {
            // P0000's 3 letters and P0001's 6; the 998 copies of P0000 are duplicates.
            EXPECT_EQ(result.out, banner + indexLine + summaryLine("NEW.qwk", 9, 1000, 3 * 998)) << result.err;
            EXPECT_EQ(result.exitCode, 0);
            runAfter.insert(runAfter.begin(), "NEW.qwk");
            EXPECT_EQ(listDirectory(f.run), runAfter);
            continue;
        }
        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error concatenating file P0001.QWK.")})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(listDirectory(f.run), runAfter);
    }
}

} // namespace
} // namespace e2e
