// platform/hostLayer.h
// The seam between the platform's OS-independent code and each host's system calls (internal to platform/).
#pragma once

#include "platform/dirSearch.h"
#include "platform/recordFile.h"
#include "text/boundedText.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HostFile;

// --- OS-independent, in platform/*.cpp ---

inline bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

inline bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

inline bool isDotEntry(std::string_view name)
{
    return name == "." || name == "..";
}

// The full DOS path ("\" separators, "." and ".." resolved) of `path` taken from the directory
// `current`, which only a relative `path` uses; both may use either separator.
std::string joinFullPath(std::string_view current, std::string_view path);

// The words of a child's argument text by the word rule (platform/childProgram.h), the quotes of
// a quoted run dropped; nothing else inside a word is changed.
std::vector<std::string> argumentWords(std::string_view arguments);

// PATH as Windows reads it: a folder may stand between double quotes (one with a blank often
// does), which are no part of its name. A ";" inside them cannot be told from a separator in the
// list handed back, so such a folder is left out rather than split into two that do not exist.
std::string unquotedPathList(std::string_view value);

// What a failing call was about: a missing entry is "file not found" (2) for a file and "path
// not found" (3) for a directory, as DOS reports them.
enum class ErrorSubject { file, directory };

// One row of a host's table of system error codes and the DOS numbers they become.
struct ErrorMapping {
    unsigned long error;
    std::uint16_t dosNumber;
};

// The DOS number of the host's code `error` by its table; `missing` is the host's code for a
// missing entry. DOS's "general failure" (31) for an I/O fault or anything the table does not name.
std::uint16_t mappedDosNumber(std::span<const ErrorMapping> table, unsigned long error, unsigned long missing,
                              ErrorSubject subject);

// One entry that a search found, with its DOS attributes.
struct SearchMatch {
    std::string name;
    std::uint8_t attributes;
};


// Keeps argv for parameterCount, parameter and wholeParameter; each host's initParameters calls it.
void keepParameters(int argc, char** argv);

// True when the record file is open; otherwise stores 103 in ioStatus.
bool recordFileOpen(const RecordFile& file);

// A record size of 0 would divide by zero; DOS treats it as no size at all, so do we with 1.
inline std::uint32_t recordBytes(const RecordFile& file)
{
    return file.recordSize == 0 ? 1 : file.recordSize;
}

// settleRecordFiles without its report: every held record written and every kept file closed;
// the DOS number of the first failure, or 0. ioStatus is left as it was. The run-time error
// report and the end of the program call it.
std::uint16_t writeHeldRecords();

// writeHeldRecords, and every file that a buffer serves closed too, open or kept, for a program
// about to remove the directories they lie in (Windows removes no open file's directory). The
// RecordFile of an open one keeps a handle that is closed: only the end of the program follows.
void closeEveryRecordFile();

// The path of a new temporary file in `directory`, entered in the list that removeTempFiles walks
// before the file exists, so running out of memory there leaves no file unlisted; a rename away or
// a removal forgets it. The name is ".zvk", 8 hex digits of a stem, 8 of a count, ".tmp": the names
// of a run differ in their count only, so the list keeps one bit a file. The host's `entropy` (its
// clock and process id) seeds the stem, drawn again when `fresh` (another file had the last name).
std::string enterTempFile(const std::string& directory, std::uint64_t entropy, bool fresh);
void forgetTempFile(const std::string& path);

// Reads up to `wanted` bytes from an open handle (through hostReadSome); fewer only at the end of
// the file or on an error, whose DOS number is stored in ioStatus and reported through `failed`.
// The At form reads at a byte offset and leaves the handle's own position alone.
std::size_t readHandle(std::intptr_t handle, char* buffer, std::size_t wanted, bool& failed);
std::size_t readHandleAt(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, bool& failed);

// Writes up to `wanted` bytes at the byte offset (through hostWriteSome). A full disk or a
// file-size limit stops it short without an error of its own: DOS reports that as fewer records
// written, and so the caller sees it.
std::size_t writeHandleAt(std::intptr_t handle, std::int64_t offset, const char* buffer, std::size_t wanted,
                          bool& failed);

// --- System calls, in platform/<host>/ ---
// runChild and the directory operations (make, remove, delete, rename) call settleRecordFiles
// before the host's call; each host's exitProgram calls writeHeldRecords.

// Starts the program at the host path with the words of its argument text (the program itself not
// among them), waits for its end and returns the status word as runChild says.
std::uint16_t hostRunChild(std::string& path, std::vector<std::string>& words);

// Opens the host path for reading; the handle, or -1 with the DOS number stored in ioStatus.
std::intptr_t hostOpenForReading(const std::string& path);

// The value of the environment variable of exactly this name (already in capitals, no "="); false
// when it is not set. PATH's value as a DOS ";" list.
bool hostEnvironmentValue(const std::string& name, std::string& value);
std::string hostPathList(std::string value);

// The host's own separator, which exactHostPath puts for either DOS one.
extern const char hostSeparator;

// The steps of findFirst. The characters that end the directory part of a DOS path. The one entry
// at the pattern when it exists exactly as written and the host can tell so at one look (false: it
// cannot, or there is none). Whether the host directory exists. The entries of the directory
// that `namePattern` (the pattern's last component) matches; false when it cannot be read.
extern const std::string_view hostDirectoryEnds;
bool hostExactEntry(std::string_view pattern, std::string_view name, std::vector<SearchMatch>& matches);
bool hostIsDirectory(const std::string& directory);
bool hostFindEntries(const std::string& directory, std::string_view pattern, std::string_view namePattern,
                     std::vector<SearchMatch>& matches);

// queryAttributes on the host path; true when the entry exists.
bool hostAttributes(const std::string& host, std::uint8_t& attributes);

// The case rule (platform/caseIndex.cpp), for a host whose file system keeps case: hostPath.
std::string caseRulePath(std::string_view dosPath);

// What the case rule asks of such a host. A directory's identity and modification time, "" for
// the current one: equal stamps mean an unchanged directory. Every name the directory holds, "."
// and ".." included, handed to `take`; false when it cannot be read. What a host path reaches.
struct DirectoryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const DirectoryStamp&) const = default;
};
bool hostDirectoryStamp(const std::string& directory, DirectoryStamp& stamp);
bool hostReadDirectory(const std::string& directory, void (*take)(void* context, std::string_view name), void* context);
enum class EntryState { found, missing, blocked };   // blocked: a file on the way, or no access
EntryState hostEntryState(const std::string& path);

// The directory operations on host paths, each storing the DOS number of a failure in ioStatus.
void hostMakeDirectory(const std::string& path);
void hostRemoveDirectory(const std::string& path);
void hostDeleteFile(const std::string& path);

// Renames host path `from` to `to` atomically unless `to` exists, which stays as it is; 0, or
// the system's error code.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// Where the host has a case rule, it keeps the names of the last directory it read. A record
// file just created at the host path `path` is added to them; anything else that may change a
// directory (a child, a directory made or removed) forgets them.
void noteNewEntry(const std::string& path);
void forgetCaseIndex();

// Around a delete or a rename of this process's own, so that carrying N files costs no N reads of
// a directory: the names kept of a directory that was unchanged before it stay, stamped anew (a
// name gone stays among them, which costs only a read of the directory when it is looked up), and
// the others are forgotten; `addedPath` (a host path; empty for none) joins its directory's names.
void startOwnChange();
void endOwnChange(const std::string& addedPath);

// Opening and creating as openRecordFile and createRecordFile say, on a RecordFile that is not
// open; recordFile.cpp runs the test builds' fault hook first and keeps the rest of the state.
void hostOpenRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);
void hostCreateRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);

// The rest of the record operations, on an open handle. Each stores the DOS number of a failure
// in ioStatus, except where it says otherwise.
bool hostFileLength(std::intptr_t handle, std::int64_t& length);
bool hostTruncateHandle(std::intptr_t handle, std::int64_t length);
void hostCloseHandle(std::intptr_t handle);

#ifndef _WIN32
// The process id of the child being waited for, to which the run's interrupt handler hands an
// interrupt on (platform/runCleanup.h); 0 while none runs.
extern volatile std::sig_atomic_t runningChild;
// The signal number of the interrupt the run keeps; 0 while none came.
extern volatile std::sig_atomic_t keptInterrupt;
#endif

// One read or write of up to `wanted` bytes at the byte offset (at the handle's own position when
// negative), as the system makes it, an interruption retried: 0 with the bytes moved in `moved`
// (0 at the end of the file), or the system's error code. A write that the disk or the file-size
// limit stops before its first byte fails with a code that hostFullDisk knows.
int hostReadSome(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, std::size_t& moved);
int hostWriteSome(std::intptr_t handle, std::int64_t offset, const char* buffer, std::size_t wanted, std::size_t& moved);
bool hostFullDisk(int error);

// Stores in ioStatus the DOS number of a system error code met by a file operation.
void storeFileError(int error);

// Seeds names that no other run picks at the same moment: the process id and the clock.
std::uint64_t hostTempEntropy();

// Makes a new, empty file at the path, open for writing (on Windows hidden); 0, or the system's
// error code, with `taken` set when that is for a file of the name that exists already.
int hostCreateNewFile(const std::string& path, HostFile& file, bool& taken);

// renameHostFile and removeHostFile, the system's call alone (on Windows a file renamed into
// place no longer hidden); `gone` is set when no file is left at the path, removed or missing.
int hostRenameFile(const std::string& from, const std::string& to, bool replace);
int hostRemoveFile(const std::string& path, bool& gone);

// True when the disk space for the byte range is set aside for the file without changing its
// length, so that writes inside the range cannot meet a full disk; false, and ioStatus
// untouched, when it cannot be (no room, or a file system that cannot). Reserved space beyond
// the end is given back by truncating the file to its own length.
bool reserveHandleSpace(std::intptr_t handle, std::int64_t offset, std::int64_t length);

// The largest length in bytes a file of this process may be written up to (INT64_MAX: no limit).
std::int64_t fileSizeLimit();

} // namespace platform
