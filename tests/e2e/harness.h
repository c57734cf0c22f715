// tests/e2e/harness.h
// Whole runs of the built programs: scratch directories, child runs, zip contents, QWK expectations.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// build/bin, where zorvak, the archivers and makepacket are; the project's source directory.
fs::path binDir();
fs::path sourceDir();
// The separator the host writes between a folder and a name ("/" on POSIX, "\\" on Windows).
inline const std::string hostSeparator(1, static_cast<char>(fs::path::preferred_separator));

// A program in build/bin by the name it is run as ("zorvak" is "zorvak.exe" on Windows).
fs::path binProgram(const std::string& name);

// A fresh directory under the system's temporary directory, removed with everything in it.
struct Scratch {
    fs::path root;
    Scratch();
    // A fresh directory in `folder` instead, for what the temporary directory's file system
    // cannot hold (extended attributes on a tmpfs of an older kernel).
    explicit Scratch(const fs::path& folder);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path operator/(const fs::path& name) const { return root / name; }
};

struct RunResult {
    std::string out;   // standard output, byte for byte
    std::string err;   // standard error, shown when a test fails
    int exitCode = -1; // -1 when the program did not end normally
    int signal = 0;    // the signal that ended the program; 0 when it ended normally
};

// Faults put on a run on purpose.
struct RunControl {
    // RLIMIT_FSIZE in bytes, inherited by the program's children; 0: none. No signal disposition
    // is changed: the program and its children meet the limit as they would under a shell.
    std::uint64_t fileSizeLimit = 0;
    // RLIMIT_AS in bytes, inherited by the children (ulimit -v); 0: none.
    std::uint64_t memoryLimit = 0;
    // When set, the program runs in a process group of its own, whose id it gets, and this runs
    // on a thread of its own meanwhile; `ended` becomes true once the program and every child
    // that holds its output have ended, and the run waits for it to return.
    std::function<void(int processGroup, const std::atomic<bool>& ended)> whileRunning;
    // Standard descriptors (0, 1, 2) closed before the program starts, as "<&-", ">&-" or "2>&-"
    // close them; a closed 1 or 2 captures nothing.
    std::vector<int> closedDescriptors;
    // Standard output is a pipe whose reader is gone before the program starts.
    bool outputReaderGone = false;
    // Further "NAME=value" entries for runZorvak's environment.
    std::vector<std::string> environment;
    // POSIX, when the tests run as root: the user and group id the program runs as, with no
    // further groups (-1: the test's own). The current directory is entered as that user.
    long userId = -1;
    // The zorvak runZorvak runs; empty: build/bin's.
    fs::path program;
};

#ifndef _WIN32
// A whileRunning that waits until `begun` holds, then stops the run's process group and asks
// `inTime` whether the moment is still the one wanted: if so, `act` runs on the stopped group
// (given its id) and `hit` becomes true. The group goes on either way; nothing happens when the
// run ends first. A test retries or fails on `hit` left false.
std::function<void(int, const std::atomic<bool>&)> whenStopped(std::function<bool()> begun,
                                                               std::function<bool()> inTime,
                                                               std::function<void(int)> act, bool& hit);
#endif

// A path as UTF-8 bytes, the form a program's parameters and names take (on POSIX the bytes as
// they are), and a path from such bytes.
std::string utf8Text(const fs::path& path);
fs::path utf8Path(const std::string& text);

// Runs the program with exactly the environment given ("NAME=value" entries) in `cwd`.
// args[0] is handed over as parameter 0; the args are UTF-8.
RunResult run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::vector<std::string>& environment, const RunControl& control = {});

// zorvak from build/bin, with PATH set to `path` (build/bin when empty) and nothing else set.
RunResult runZorvak(const std::vector<std::string>& params, const fs::path& cwd, const std::string& path = "",
                    const RunControl& control = {});

// zorvak-faults, zorvak built with the fault hook (platform/faultHook.h) beside the test programs,
// as runZorvak runs zorvak, with ZORVAK_FAULT set to `fault`.
RunResult runZorvakWithFault(const std::string& fault, const std::vector<std::string>& params, const fs::path& cwd,
                             const std::string& path = "");

// makepacket from build/bin; the test fails when it does.
void makePacket(const fs::path& output, const std::vector<std::string>& options);

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& data);
// A /bin/sh script, executable.
void writeScript(const fs::path& path, const std::string& body);
// The names in a directory, sorted; empty when it does not exist.
std::vector<std::string> listDirectory(const fs::path& dir);

// A zip's entries by name, with their data read through libzip.
std::map<std::string, std::string> zipEntries(const fs::path& archive);
// The data of the entry whose name equals `name` ignoring ASCII case; the test fails when absent.
std::string zipEntry(const fs::path& archive, const std::string& name);
void writeZip(const fs::path& archive, const std::map<std::string, std::string>& entries);

// The QWK rules the merge follows, computed here independently of the program's code.
std::int16_t headerBlockCount(const std::string& messages, std::size_t block);
std::uint16_t headerConference(const std::string& messages, std::size_t block);
// Blocks after the header that the messages cover, walked header to header.
std::int32_t walkedBlocks(const std::string& messages);
// MESSAGES.DAT of a merge of the given files: block 0 of the first, its file as it stands, and
// each later file's walked blocks written behind the blocks counted so far; then cut after the
// blocks counted in all (a file shorter than that stays as it is).
std::string mergedMessages(const std::vector<std::string>& sources);
// Where each source's name for the user (line 7 of its CONTROL.DAT) takes over: the merged block
// at which its messages begin, and the name.
using PacketUsers = std::vector<std::pair<std::size_t, std::string>>;

// Every NDX file a merged MESSAGES.DAT gets; `personal` as configured (empty: none, and then each
// message is personal by the name of its packet in `users`). A message whose header offset is one
// of `votes` gets no record.
std::map<std::string, std::string> expectedIndexes(const std::string& messages, const std::string& personal,
                                                   const std::vector<std::uint64_t>& votes = {},
                                                   const PacketUsers& users = {});

// The merge with duplicates left out, worked out slowly: a later source's message whose blocks,
// but for the header's bytes 0, 125 and 126, equal those of a message of an earlier source with
// the same board ID (not empty) is not appended. `boardIds` one a source ("" for none).
struct MergePlan {
    std::string messages;   // the merged MESSAGES.DAT
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> dropped;   // a source: [first, end) blocks
    PacketUsers firstBlocks;   // a source: its first merged block (the name left empty)
    std::vector<std::string> kept;   // a source: its MESSAGES.DAT with the messages left out taken out
    std::size_t duplicates = 0;
};
MergePlan planMerge(const std::vector<std::string>& sourceMessages, const std::vector<std::string>& boardIds,
                    bool keepDuplicates = false);

// What the new packet of a merge of `sources` holds besides MESSAGES.DAT, by upper-case name: the
// NDX files, the last source's CONTROL.DAT with the conferences of the NDX files added, its
// DOOR.ID, TOREADER.EXT, NEWFILES.DAT and BLT-*.*, and HEADERS.DAT (when every source has one)
// and VOTING.DAT (when any has one) with their keys moved along with the messages.
// `sources` holds each source's entries by upper-case name (packetEntries).
using PacketEntries = std::map<std::string, std::string>;
PacketEntries packetEntries(const fs::path& archive);
std::map<std::string, std::string> expectedPacketFiles(const std::vector<PacketEntries>& sources,
                                                       const std::vector<std::string>& sourceMessages,
                                                       const std::string& personal, bool keepDuplicates = false);
// MESSAGES.DAT of a merge of those sources: planMerge's, and with two or more boards every
// message in its merged conference number (tests/referenceBoards.h).
std::string expectedMessages(const std::vector<PacketEntries>& sources, const std::vector<std::string>& sourceMessages,
                             bool keepDuplicates = false);
// The note on standard output before the index line when the sources name more than one board,
// else "".
std::string boardsNote(const std::vector<PacketEntries>& sources);
std::string boardsNote(const std::vector<fs::path>& sources);
// The board ID of each source's CONTROL.DAT ("" for none).
std::vector<std::string> boardIdsOf(const std::vector<PacketEntries>& sources);
// The line after the compressor: eol + NAME + ": L letters from P packets[, D duplicates left out]." + eol.
std::string summaryLine(const std::string& newPacket, std::size_t letters, std::size_t packets,
                        std::size_t duplicates = 0);
// The conference index records of a packet's NDX files.
std::size_t letterCount(const std::map<std::string, std::string>& files);

// The host's line end: "\n" on POSIX, "\r\n" on Windows.
extern const std::string eol;
// What zorvak writes before and after the archivers' own lines: the banner and the index line
// on standard output, a fatal error's message (and a warning) on standard error.
extern const std::string banner;      // eol + "Zorvak 1.0.0 - ..." + eol
extern const std::string indexLine;   // eol + "Creating index files ..." + eol
std::string fatalLine(const std::string& message); // eol + message + eol
// The same for the packet a run made, its letters counted from its index files.
std::string summaryLineOf(const std::string& newName, const fs::path& packet, std::size_t packets);
// A fatal error's message and its reason line NAME + ": " + reason + ".".
std::string fatalBecause(const std::string& message, const std::string& name, const std::string& reason);
// Lines of text, each ended by eol.
std::string lines(const std::vector<std::string>& each);

// What a run showed, stream by stream: standard output whole, and zorvak's own lines on standard
// error (the archivers' lines, which begin with the program's name or path and a colon, left out).
struct Console {
    std::string out;
    std::string err;
    bool operator==(const Console&) const = default;
};
Console consoleOf(const RunResult& result);
std::ostream& operator<<(std::ostream& stream, const Console& console);

// The work directories a run makes in its current directory.
inline const std::string newDir = "!!!work.new";
inline const std::string oldDir = "!!!work.old";

} // namespace e2e
