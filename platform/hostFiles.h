// platform/hostFiles.h
// Files by host path for the archivers: listing, temporary files, rename, sync, delete.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Every path here is a host path, as hostPath hands it back; nothing is mapped or cut. A failure
// is reported as a HostError: 0 for success, otherwise the system's own code, which hostErrorText
// turns into a message. None of these touches ioStatus or ends the program.
using HostError = int;

std::string hostErrorText(HostError error);

enum class HostKind { missing, regularFile, directory, other };

// What the path names, symbolic links followed.
HostKind hostKind(const std::string& path);

// 0 when a file can be given this path, whether or not one is there now: the file system's
// limits on a name and on a path allow it and every directory on the way can be searched.
// Otherwise the system's error that creating or renaming a file to it would meet.
HostError checkHostName(const std::string& path);

// True when both paths exist and name one and the same file.
bool sameHostFile(const std::string& first, const std::string& second);

// Which file a path names: two paths that exist name one and the same file exactly when their
// ids are equal. One look at the disk gives the kind and the id, so many paths are told apart
// through a lookup by id rather than by comparing every pair.
struct HostFileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const HostFileId&) const = default;
};
struct HostStatus {
    HostKind kind = HostKind::missing;
    HostFileId id;   // all 0 when missing
};
HostStatus hostStatus(const std::string& path);

// Hands each entry's name to `take`, in the order the directory gives them, holding no more than
// one name at a time, so a directory of 65,536 index files costs no list of them. "." and "..",
// and the hidden entries (on POSIX the names beginning with "."), are left out, as a DOS search
// without the hidden attribute does. On a failure `take` may have seen some of the names.
using TakeName = void (*)(void* context, std::string_view name);
HostError walkDirectory(const std::string& directory, TakeName take, void* context);

// The directory part of a path, without its final separator ("." when there is none), and a
// name joined onto a directory.
std::string hostDirectoryOf(const std::string& path);
std::string joinHostPath(const std::string& directory, const std::string& name);
// The same by each host's syntax, tested on every host: Windows takes either separator and a
// drive ("C:", "C:\\") as a directory of its own.
std::string posixDirectoryOf(const std::string& path);
std::string posixJoinPath(const std::string& directory, const std::string& name);
std::string windowsDirectoryOf(const std::string& path);
std::string windowsJoinPath(const std::string& directory, const std::string& name);

struct HostFile {
    std::intptr_t handle = -1;   // -1: not open
};

// Makes a new, empty, hidden file of a name of its own in the directory, open for writing, with
// the permissions a new file gets; `path` receives its path. Hidden, so a DOS search (and so a
// following "*.*") passes over one that a crash left behind.
HostError createTempFile(const std::string& directory, HostFile& file, std::string& path);

// Writes all the bytes, or fails.
HostError writeHostFile(HostFile& file, const void* bytes, std::size_t count);

// Opens an existing regular file for reading only, and gives its size. Anything else (a FIFO, a
// device) is refused with notRegularFile, and its open never waits for a writer.
HostError openHostFileForReading(const std::string& path, HostFile& file, std::uint64_t& size);

// Not one of the system's codes; hostErrorText words it.
constexpr HostError notRegularFile = -1;

// Reads up to `count` bytes at `offset` without moving any position; `got` falls short of
// `count` only at the end of the file.
HostError readHostFileAt(HostFile& file, std::uint64_t offset, void* bytes, std::size_t count, std::size_t& got);

// Writes all the bytes at the offset, or fails. Where the next plain write goes afterwards is
// the host's affair: a file written this way is best written this way only.
HostError writeHostFileAt(HostFile& file, std::uint64_t offset, const void* bytes, std::size_t count);

// An open file's permissions as a POSIX mode (type bits included; on Windows a regular file's
// 0100666, or 0100444 when it is read-only) and when it was last written, in the host's local time.
struct HostFileFacts {
    std::uint16_t mode = 0;
    int year = 1980;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};
HostError hostFileFacts(HostFile& file, HostFileFacts& facts);

// Gives the open file the permission bits of the file at `from` (Windows keeps none to copy).
HostError copyHostPermissions(const std::string& from, HostFile& file);

// Closes the file; it is closed afterwards even when the result is an error.
HostError closeHostFile(HostFile& file);

// Forces the file's data, or the directory's entries, onto the disk.
HostError syncHostFile(const std::string& path);
HostError syncHostDirectory(const std::string& directory);

// Renames within one file system, atomically. With `replace` an existing `to` is replaced;
// without it an existing `to` stays as it is and the result is an error.
HostError renameHostFile(const std::string& from, const std::string& to, bool replace);

HostError removeHostFile(const std::string& path);

// Removes every temporary file that createTempFile made and that no rename or removal has taken
// since, allocating nothing: for a program that ends by an exception (out of memory), which
// passes over the clean-up its code does on every other failure.
void removeTempFiles();

// The host's local time zone read once for the whole run rather than looked up again for each
// time converted (the archivers convert one for every entry of an archive). Call before anything else.
void settleTimeZone();

} // namespace platform
