// tests/e2e/hostileArchiveTest.cpp
// Whole runs on archives made to hurt the archivers, and with the archivers short of memory.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

void goodPacket(const fs::path& path, const std::string& seed)
{
    makePacket(path, {"--messages", "4", "--blocks", "3", "--conferences", "2", "--seed", seed});
}

// Every temporary file of the archivers is hidden and named .zvk...; none may outlive a run.
std::vector<std::string> temporaryFiles(const fs::path& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().rfind(".zvk", 0) == 0)
            found.push_back(fs::relative(entry.path(), root).string());
    return found;
}

// pkunzip.exe checks that every selected entry can be written before the first takes its place:
// a packet that also holds a bulletin of a name no file can have (300 characters) has that
// bulletin named and left out, and its other files carried, with the warning that some are missing.
TEST(HostileArchiveRunTest, EntryOfANameNoFileCanHaveIsLeftOutAndTheOthersCarried)
{
    Scratch scratch;
    goodPacket(scratch / "FIRST.QWK", "1");
    goodPacket(scratch / "LAST.QWK", "2");
    Entries entries = zipEntries(scratch / "LAST.QWK");
    entries["DOOR.ID"] = "DOOR = Zorvak test\r\n";
    // Stored in a folder, so that it comes after DOOR.ID in the archive; pkunzip.exe takes it by
    // its base name.
    entries["ZZ/BLT-" + std::string(292, 'x') + ".1"] = "bulletin\r\n";
    writeZip(scratch / "LAST.QWK", entries);
    const std::string first = readFile(scratch / "FIRST.QWK");
    const std::string last = readFile(scratch / "LAST.QWK");

    const RunResult result = runZorvak({"NEW", "FIRST.QWK", "LAST.QWK"}, scratch.root);

    EXPECT_EQ(consoleOf(result),
              (Console{banner + indexLine + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "NEW.qwk")), 2),
                       fatalLine("Warning: some of the other files of LAST.QWK could not be extracted and are left out.")}))
        << result.err;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("File name too long"), std::string::npos) << result.err;
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"FIRST.QWK", "LAST.QWK", "NEW.qwk"}));
    EXPECT_TRUE(readFile(scratch / "FIRST.QWK") == first);
    EXPECT_TRUE(readFile(scratch / "LAST.QWK") == last);
    std::vector<PacketEntries> sources = {packetEntries(scratch / "FIRST.QWK"), packetEntries(scratch / "LAST.QWK")};
    sources[1].erase("ZZ/BLT-" + std::string(292, 'X') + ".1"); // packetEntries names are upper case
    const std::vector<std::string> messages = {zipEntry(scratch / "FIRST.QWK", "MESSAGES.DAT"),
                                               zipEntry(scratch / "LAST.QWK", "MESSAGES.DAT")};
    Entries made = zipEntries(scratch / "NEW.qwk");
    EXPECT_TRUE(sameBytes(made["MESSAGES.DAT"], mergedMessages(messages)));
    made.erase("MESSAGES.DAT");
    EXPECT_EQ(made, expectedPacketFiles(sources, messages, ""));
    EXPECT_EQ(made.at("DOOR.ID"), "DOOR = Zorvak test\r\n");
}

// A MESSAGES.DAT that inflates far past the size its archive gives (16 MiB of zeros behind a
// packet's messages, declared as the messages alone) is refused as soon as it passes that size:
// under a file-size limit of 1 MiB the extraction still ends on the size, not on the limit.
TEST(HostileArchiveRunTest, MessageFileLongerThanItsSizeStopsTheRunAtItsPlace)
{
    struct Place {
        bool asFirst;
        std::string message;
    };
    const std::vector<Place> places = {
        {true, "Error extracting first mail packet, BOMB.QWK"},
        {false, "Error extracting message file from mail packet, BOMB.QWK."},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.asFirst ? "first packet" : "later packet");
        Scratch scratch;
        goodPacket(scratch / "GOOD.QWK", "1");
        goodPacket(scratch / "BOMB.QWK", "2");
        Entries entries = zipEntries(scratch / "BOMB.QWK");
        const std::uint32_t declared = static_cast<std::uint32_t>(entries["MESSAGES.DAT"].size());
        entries["MESSAGES.DAT"] += std::string(16u << 20, '\0');
        writeZip(scratch / "BOMB.QWK", entries);
        std::string bytes = readFile(scratch / "BOMB.QWK");
        ASSERT_TRUE(zipbytes::understateSize(bytes, "MESSAGES.DAT", declared));
        writeFile(scratch / "BOMB.QWK", bytes);
        const std::string good = readFile(scratch / "GOOD.QWK");
        RunControl control;
        control.fileSizeLimit = 1u << 20;
        const std::vector<std::string> params = place.asFirst ? std::vector<std::string>{"NEW", "BOMB.QWK", "GOOD.QWK"}
                                                              : std::vector<std::string>{"NEW", "GOOD.QWK", "BOMB.QWK"};

        const RunResult result = runZorvak(params, scratch.root, "", control);

        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine(place.message)}));
        EXPECT_EQ(result.exitCode, 1);
        // The archiver's last line: those before it come from the good packet's extra extraction.
        const std::string refused = "pkunzip.exe: cannot extract MESSAGES.DAT: its data is longer than its size\n";
        EXPECT_TRUE(result.err.ends_with(refused + fatalLine(place.message))) << result.err;
        EXPECT_EQ(result.err.find("File too large"), std::string::npos) << result.err;
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"BOMB.QWK", "GOOD.QWK"}));
        EXPECT_TRUE(readFile(scratch / "GOOD.QWK") == good);
        EXPECT_TRUE(readFile(scratch / "BOMB.QWK") == bytes);
    }
}

// pkunzip.exe reads each entry again from the directory as it extracts it. An archive whose
// directory is cut short while the first entry's data is being written (another program writing
// it) stops the run once the directory is read from disk again: with the archive's own message,
// and with no file of the run left, neither extracted nor temporary.
TEST(HostileArchiveRunTest, ArchiveCutWhileItIsExtractedLeavesNothing)
{
    // The first entry takes a while to write; the records of the 3,000 after it fill more than
    // the 64 KB of the directory that is read at a time.
    Entries entries{{"BIG.DAT", std::string(48 << 20, 'b')}};
    for (int i = 0; i < 3000; ++i)
        entries["N" + std::to_string(10000 + i) + ".NDX"] = std::string(5, static_cast<char>(i));
    bool cut = false;
    for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
        Scratch scratch;
        writeZip(scratch / "CUT.ZIP", entries);
        fs::create_directory(scratch / "out");
        const std::uintmax_t size = fs::file_size(scratch / "CUT.ZIP");
        // One temporary file, still short of the first entry's size: the walk is still at its start.
        const auto writingTheFirst = [&] {
            const std::vector<fs::path> files(fs::directory_iterator(scratch / "out"), fs::directory_iterator());
            return files.size() == 1 && fs::file_size(files[0]) < (48u << 20);
        };
        RunControl control;
        control.whileRunning = whenStopped([&] { return !fs::is_empty(scratch / "out"); }, writingTheFirst,
                                           [&](int) { fs::resize_file(scratch / "CUT.ZIP", size - 60000); }, cut);
        const fs::path pkunzip = binProgram("pkunzip.exe");

        const RunResult result = run(pkunzip, {pkunzip.string(), "CUT.ZIP", "out/"}, scratch.root, {}, control);

        if (!cut)
            continue;
        EXPECT_EQ(result.err, "pkunzip.exe: cannot open archive CUT.ZIP: the archive ends early\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});
        EXPECT_EQ(temporaryFiles(scratch.root), std::vector<std::string>{});
    }
    ASSERT_TRUE(cut) << "the extraction ended before the archive could be cut";
}

// The least memory limit, in KB, in which the program starts: its usage error (exit code 1 for
// Zorvak, 2 for the archivers) shows it runs. It moves with the programs' sizes.
std::uint64_t leastStartKilobytes(const char* name, int usageExit)
{
    std::uint64_t least = 256;
    std::uint64_t high = 256 * 1024;
    while (least < high) {
        const std::uint64_t middle = (least + high) / 2;
        RunControl control;
        control.memoryLimit = middle * 1024;
        const fs::path program = binDir() / name;
        if (run(program, {program.string()}, fs::temp_directory_path(), {}, control).exitCode == usageExit)
            high = middle;
        else
            least = middle + 1;
    }
    return least;
}

// Under ulimit -v the archivers run out of memory at one step or another, in zlib or libzip or
// as std::bad_alloc, and so does Zorvak: whatever the limit, no temporary file outlives the run,
// the sources stay, and the run either makes the new packet or ends in the failing step's fatal
// error or Zorvak's own line for memory the system refused.
TEST(HostileArchiveRunTest, ArchiversOutOfMemoryLeaveNoTemporaryFile)
{
#ifdef ZORVAK_SANITIZED
    GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
    // From the least memory in which Zorvak and both archivers start to what a whole run needs,
    // in steps of 50 KB.
    std::uint64_t low = 0;
    for (const auto& [program, usageExit] : {std::pair{"zorvak", 1}, std::pair{"pkunzip.exe", 2}, std::pair{"pkzip.exe", 2}})
        low = std::max(low, leastStartKilobytes(program, usageExit));
    int made = 0;
    int compressorFailed = 0;
    int outOfMemory = 0;
    for (std::uint64_t kilobytes = low; kilobytes <= low + 2500; kilobytes += 50) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KB");
        Scratch scratch;
        makePacket(scratch / "A.QWK", {"--messages", "50", "--blocks", "4", "--seed", "1"});
        makePacket(scratch / "B.QWK", {"--messages", "40", "--blocks", "3", "--seed", "2"});
        const std::string a = readFile(scratch / "A.QWK");
        const std::string b = readFile(scratch / "B.QWK");
        RunControl control;
        control.memoryLimit = kilobytes * 1024;

        const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, "", control);

        EXPECT_EQ(temporaryFiles(scratch.root), std::vector<std::string>{}) << result.err;
        EXPECT_TRUE(readFile(scratch / "A.QWK") == a);
        EXPECT_TRUE(readFile(scratch / "B.QWK") == b);
        if (result.exitCode == 0) {
            ++made;
            EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK", "NEW.qwk"}));
        } else if (result.err.find("Error compressing the new combined mail packet, NEW.qwk.") != std::string::npos) {
            ++compressorFailed;
            EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK"}));
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
            const std::string last = fatalLine("Error: not enough memory.");
            if (result.err.size() >= last.size() && result.err.compare(result.err.size() - last.size(), last.size(), last) == 0)
                ++outOfMemory;
        }
    }
    EXPECT_GT(made, 0);
    // The archivers start in less memory than Zorvak, so a run can fail in either.
    EXPECT_GT(compressorFailed + outOfMemory, 0);
}

// In memory too small for the run, but in which Zorvak starts, it says so in one line rather than
// crash: the packet list's memory is the first it cannot get, so nothing is extracted yet, and
// the work directories, still empty, go again.
TEST(HostileArchiveRunTest, ZorvakOutOfMemorySaysSoInOneLine)
{
#ifdef ZORVAK_SANITIZED
    GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
    Scratch scratch;
    makePacket(scratch / "A.QWK", {"--messages", "5", "--blocks", "2", "--seed", "1"});
    makePacket(scratch / "B.QWK", {"--messages", "5", "--blocks", "2", "--seed", "2"});
    RunControl control;
    control.memoryLimit = leastStartKilobytes("zorvak", 1) * 1024;

    const RunResult result = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root, "", control);

    EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error: not enough memory.")})) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"A.QWK", "B.QWK"}));
}

} // namespace
} // namespace e2e
