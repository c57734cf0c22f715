// tests/platform/filesTest.cpp
// ioStatus and its three kinds, directories, files of records and text files.
#include "platform/directories.h"
#include "platform/ioStatus.h"
#include "platform/parameters.h"
#include "platform/recordFile.h"
#include "platform/textFile.h"
#include "tests/scratchDirectory.h"

#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using platform::ioStatus;

// Runs the platform's file calls on real files in a scratch directory and checks the number each
// leaves in ioStatus. The calls share ioStatus and openMode, which outlive a test, so the base
// fixture sets both before and after it. A failing call overwrites ioStatus, a successful one
// leaves it alone, and takeIoStatus reads and clears it; one check for 0 can therefore cover a
// whole run of calls. Derived fixtures add a prepared record file and a helper that reads a text
// into lines.
class FilesTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        ioStatus = 0;
        platform::openMode = platform::openReadWrite;
    }
    void TearDown() override
    {
        // A test may end with a number still stored, as the short-read test does, or with openMode
        // still openReadOnly; both would otherwise reach the next test in this process.
        ioStatus = 0;
        platform::openMode = platform::openReadWrite;
        ScratchDirectory::TearDown();
    }
};

TEST_F(FilesTest, FailureReplacesEarlierNumberSuccessLeavesItTakeZeroes)
{
    ioStatus = 100;
    platform::makeDirectory("Made");
    EXPECT_EQ(ioStatus, 100);
    platform::makeDirectory("MADE"); // exists, found through the case rule
    EXPECT_EQ(ioStatus, platform::errorAccessDenied);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);
    EXPECT_EQ(ioStatus, 0);
    EXPECT_EQ(platform::takeIoStatus(), 0);
}

TEST_F(FilesTest, DirectoryAndDeleteFailuresGiveDosNumbers)
{
    std::filesystem::create_directory("full");
    writeFile("full/file.dat", "x");
    struct Case {
        const char* what;
        std::function<void()> operation;
        std::uint16_t status;
    };
    // The rows run in order on one tree: "full" must still hold its file when its removal is
    // refused, the seventh row deletes that file, and only then can the last row remove the
    // directory.
    const Case cases[] = {
        {"mkdir below missing", [] { platform::makeDirectory("missing\\new"); }, platform::errorPathNotFound},
        {"mkdir below a file", [] { platform::makeDirectory("full\\file.dat\\new"); }, platform::errorPathNotFound},
        {"rmdir not empty", [] { platform::removeDirectory("FULL"); }, platform::errorAccessDenied},
        {"rmdir missing", [] { platform::removeDirectory("missing"); }, platform::errorPathNotFound},
        {"delete missing", [] { platform::deleteFile("full\\none.dat"); }, platform::errorFileNotFound},
        {"delete a directory", [] { platform::deleteFile("full"); }, platform::errorAccessDenied},
        {"delete by other case", [] { platform::deleteFile("FULL\\FILE.DAT"); }, 0},
        {"rmdir now empty", [] { platform::removeDirectory("Full\\"); }, 0},
    };
    for (const Case& c : cases) {
        // Needed for the rows that expect 0: a success stores nothing, so the failure of the row
        // before would still stand.
        ioStatus = 0;
        c.operation();
        EXPECT_EQ(ioStatus, c.status) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists("full"));
}

TEST_F(FilesTest, CheckEndsWithRuntimeErrorForAnEarlierUntestedFailure)
{
    platform::deleteFile("missing.dat"); // not tested
    platform::makeDirectory("fine");     // succeeds, leaves the 2
    std::string output = portable::deathTestOutput(root);
    // The statement runs in a child process, so this one lives on and still holds the 2 for the
    // take below. The empty pattern accepts any stderr output, since the message is read from the
    // file instead.
    EXPECT_EXIT(
        {
            sendConsoleTo(output);
            platform::checkIoStatus({0x0031, 0x00AB});
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_EQ(readFile(output), "Runtime error 002 at 0031:00AB." + portable::consoleLineEnd);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorFileNotFound);
    platform::checkIoStatus({0x0031, 0x00AC}); // nothing pending: returns
}

// Three records "AAA..", "BBB..", "CCC.." of 4 bytes and 2 bytes of a fourth.
class RecordFileTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        writeFile("records.dat", "AAAABBBBCCCCDD");
    }
    platform::RecordFile file;
};

TEST_F(RecordFileTest, SizeInWholeRecordsAndPositioningPastTheEnd)
{
    platform::openRecordFile(file, "RECORDS.DAT", 4);
    EXPECT_EQ(platform::recordFileSize(file), 3);
    EXPECT_EQ(file.name.str(), "RECORDS.DAT");
    platform::seekRecord(file, 10);
    EXPECT_TRUE(platform::endOfFile(file));
    // Record 10 starts at byte 40, so these 4 bytes make the file 44 long: 44 / 4 = 11 records,
    // the gap after the old 14 bytes included.
    platform::writeRecords(file, "KKKK", 1);
    EXPECT_EQ(platform::recordFileSize(file), 11);
    platform::seekRecord(file, 1);
    EXPECT_FALSE(platform::endOfFile(file));
    char buffer[8];
    platform::readRecords(file, buffer, 2);
    EXPECT_EQ(std::string(buffer, 8), "BBBBCCCC");
    EXPECT_EQ(ioStatus, 0);
    platform::seekRecord(file, -1);
    EXPECT_EQ(ioStatus, platform::errorNegativeSeek);
    platform::closeRecordFile(file);
    EXPECT_EQ(file.handle, -1);
}

TEST_F(RecordFileTest, TruncateCutsALongerFileAndNeverLengthensOne)
{
    platform::openRecordFile(file, "records.dat", 4);
    platform::seekRecord(file, 1);
    platform::truncateRecordFile(file, 5); // longer than the file's 14 bytes: unchanged
    EXPECT_EQ(std::filesystem::file_size("records.dat"), 14u);
    platform::truncateRecordFile(file, 3); // the partial fourth record goes
    EXPECT_EQ(std::filesystem::file_size("records.dat"), 12u);
    // Cuts to 2 * 4 = 8 bytes. The position is still byte 4, before the new end, so the read below
    // finds all of record 1.
    platform::truncateRecordFile(file, 2);
    char buffer[4];
    platform::readRecords(file, buffer, 1); // still at record 1
    EXPECT_EQ(std::string(buffer, 4), "BBBB");
    EXPECT_EQ(ioStatus, 0);
    platform::truncateRecordFile(file, -1);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorNegativeSeek);
    platform::closeRecordFile(file);
    EXPECT_EQ(readFile("records.dat"), "AAAABBBB");
}

TEST_F(RecordFileTest, ShortReadIs100WithoutCountAndWholeRecordsWithCount)
{
    platform::openRecordFile(file, "records.dat", 4);
    char buffer[32];
    std::uint16_t moved = 99;
    platform::seekRecord(file, 1);
    // From byte 4 there are 10 bytes left, two whole records and 2 bytes over, so moved is 2 of
    // the 5 asked for. With a count argument the caller learns of the shortage from moved, and
    // ioStatus stays 0.
    platform::readRecords(file, buffer, 5, moved);
    EXPECT_EQ(moved, 2); // the 2 bytes of a fourth record are no record
    EXPECT_EQ(ioStatus, 0);
    platform::seekRecord(file, 7);
    platform::readRecords(file, buffer, 1, moved);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(ioStatus, 0);
    platform::seekRecord(file, 2);
    // Only 6 bytes remain from the start of record 2 and two records need 8; without a count
    // argument the shortage has to show in ioStatus.
    platform::readRecords(file, buffer, 2);
    EXPECT_EQ(ioStatus, platform::errorShortRead);
    platform::closeRecordFile(file);
}

TEST_F(RecordFileTest, OpenUnderModeNeverCreatesAndReadOnlyRefusesWrites)
{
    platform::openRecordFile(file, "none.dat", 4);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorFileNotFound);
    EXPECT_EQ(file.handle, -1);
    EXPECT_FALSE(std::filesystem::exists("none.dat"));

    std::filesystem::create_directory("folder");
    platform::openRecordFile(file, "folder", 4);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);

    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(file, "records.dat", 4);
    EXPECT_EQ(platform::takeIoStatus(), 0);
    platform::writeRecords(file, "ZZZZ", 1);
    // The host's own code for a handle that cannot write: POSIX's is an invalid handle.
    EXPECT_NE(platform::takeIoStatus(), 0);
    platform::closeRecordFile(file);
    EXPECT_EQ(readFile("records.dat"), "AAAABBBBCCCCDD");

    // openMode is still openReadOnly here, yet creating succeeds and empties the file: the mode
    // governs openRecordFile, not createRecordFile.
    platform::createRecordFile(file, "records.dat", 4); // anew, empty
    EXPECT_EQ(platform::recordFileSize(file), 0);
    platform::closeRecordFile(file);
    EXPECT_EQ(platform::takeIoStatus(), 0);
}

// Opening tries the name as written before the case rule; both roads must end at the same entry
// and refuse a directory in every mode.
TEST_F(RecordFileTest, OpenReachesAnotherCaseAndRefusesADirectoryInEveryMode)
{
    std::filesystem::create_directory("Sub");
    writeFile("Sub/Mixed.Dat", "WXYZ");
    // The first name matches as written. On a host that distinguishes case the other two match
    // only through the case rule, and the last also uses the other separator.
    const char* names[] = {"Sub\\Mixed.Dat", "SUB\\MIXED.DAT", "sub/mixed.dat"};
    for (const char* name : names) {
        platform::openRecordFile(file, name, 4);
        char record[4] = {};
        platform::readRecords(file, record, 1);
        EXPECT_EQ(std::string(record, 4), "WXYZ") << name;
        platform::closeRecordFile(file);
        EXPECT_EQ(platform::takeIoStatus(), 0) << name;
    }
    for (std::uint8_t mode : {platform::openReadOnly, std::uint8_t{1}, platform::openReadWrite}) {
        platform::openMode = mode;
        platform::openRecordFile(file, "SUB", 4);
        EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied) << int(mode);
        EXPECT_EQ(file.handle, -1);
    }
    platform::openMode = platform::openReadWrite;
    platform::createRecordFile(file, "sub", 4);
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);
    EXPECT_EQ(file.handle, -1);
}

TEST_F(RecordFileTest, EveryOperationOnAFileNotOpenGives103)
{
    char buffer[4] = {};
    std::uint16_t moved = 7;
    const std::function<void()> operations[] = {
        [&] { EXPECT_EQ(platform::recordFileSize(file), 0); },
        [&] { platform::seekRecord(file, 0); },
        [&] { platform::readRecords(file, buffer, 1); },
        [&] { platform::readRecords(file, buffer, 1, moved); EXPECT_EQ(moved, 0); },
        [&] { platform::writeRecords(file, buffer, 1); },
        [&] { platform::writeRecords(file, buffer, 1, moved); EXPECT_EQ(moved, 0); },
        [&] { platform::truncateRecordFile(file, 0); },
        [&] { EXPECT_FALSE(platform::endOfFile(file)); },
        [&] { platform::closeRecordFile(file); },
    };
    for (const auto& operation : operations) {
        // A different failure is planted first, so each operation must be seen to replace it with
        // its own number.
        ioStatus = 2;
        operation();
        EXPECT_EQ(ioStatus, platform::errorFileNotOpen);
    }
}

#ifndef _WIN32
// Runs in a death-test child, since the size limit stays with the process: exit 0 when a write
// beyond the limit came back as a short write.
[[noreturn]] void writePastSizeLimit()
{
    char program[] = "zorvak";
    char* argv[] = {program, nullptr};
    // Must come before the write: initParameters leaves SIGXFSZ ignored, so a write past the limit
    // returns an error instead of killing the process with that signal.
    platform::initParameters(1, argv);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    char block[128 * 10] = {};
    platform::RecordFile file;
    platform::createRecordFile(file, "limited.dat", 128);
    std::uint16_t moved = 0;
    platform::writeRecords(file, block, 10, moved); // 7 whole records fit in 1000 bytes
    bool countedRight = moved == 7 && ioStatus == 0;
    // At most 104 bytes are left below the limit, less than one record of 128, and this form has
    // no count to tell it, so the failure goes to ioStatus.
    platform::writeRecords(file, block, 1);
    bool shortWrite = ioStatus == platform::errorShortWrite;
    std::_Exit(countedRight && shortWrite ? 0 : 1);
}

#endif

TEST_F(RecordFileTest, FileSizeLimitIsAShortWriteNotASignal)
{
#ifdef _WIN32
    GTEST_SKIP() << "file-size limits (RLIMIT_FSIZE) are POSIX only";
#else
    EXPECT_EXIT(writePastSizeLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

class TextFileTest : public FilesTest {
protected:
    // Writes the bytes as text.cfg, opens them as TEXT.CFG so that the case rule is tried too, and
    // collects lines until readLine returns false. It does not clear ioStatus, so a failure on the
    // way shows in the caller's check.
    std::vector<std::string> lines(const std::string& bytes)
    {
        writeFile("text.cfg", bytes);
        platform::TextFile file;
        platform::openTextFile(file, "TEXT.CFG");
        std::vector<std::string> result;
        text::ScratchText line;
        while (platform::readLine(file, line))
            result.push_back(line.str());
        platform::closeTextFile(file);
        return result;
    }
};

TEST_F(TextFileTest, LineEndsCtrlZAndLongLines)
{
    using Lines = std::vector<std::string>;
    // CR LF, a lone CR and a lone LF each end one line, two ends in a row give an empty line, and
    // a last line without an end still counts.
    EXPECT_EQ(lines("one\r\ntwo\rthree\nfour\r\n\r\nlast"), (Lines{"one", "two", "three", "four", "", "last"}));
    // LF CR is two ends, not one: the LF ends "a" and the CR an empty line. Then the first CR ends
    // "b", and CR LF together end one more empty line.
    EXPECT_EQ(lines("a\n\rb\r\r\n"), (Lines{"a", "", "b", ""}));
    EXPECT_EQ(lines("five\x1Asix\r\n"), (Lines{"five"}));
    // Nothing stands before the Ctrl-Z, so there is no line at all. The literal is split because a
    // hex escape takes in every hex digit that follows, and the "a" of "after" is one.
    EXPECT_EQ(lines("\x1A" "after\r\n"), Lines{});
    EXPECT_EQ(lines(""), Lines{});
    EXPECT_EQ(lines(std::string(300, 'x') + "\r\nnext"), (Lines{std::string(255, 'x'), "next"}));
    // CR as the last byte of one buffer load, its LF the first of the next: one line end.
    EXPECT_EQ(lines(std::string(4095, 'y') + "\r\nz\r\n"), (Lines{std::string(255, 'y'), "z"}));
    EXPECT_EQ(ioStatus, 0);
}

TEST_F(TextFileTest, MissingFileAndReadingADirectoryStoreTheirNumbers)
{
    platform::TextFile file;
    platform::openTextFile(file, "missing.cfg");
    EXPECT_EQ(platform::takeIoStatus(), platform::errorFileNotFound);

    std::filesystem::create_directory("zorvak.cfg");
    platform::openTextFile(file, "zorvak.cfg");
#ifdef _WIN32
    // Windows refuses to open a directory as a file at all, as DOS does.
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);
    return;
#endif
    // POSIX lets a directory be opened for reading, and the failure comes only with the first
    // read. This check stops the test if it fails, as the reads below need an open file.
    ASSERT_EQ(platform::takeIoStatus(), 0);
    text::ScratchText line;
    EXPECT_FALSE(platform::readLine(file, line));
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);
    EXPECT_FALSE(platform::readLine(file, line)); // the text has ended
    platform::closeTextFile(file);
    EXPECT_EQ(platform::takeIoStatus(), 0);
}

} // namespace
