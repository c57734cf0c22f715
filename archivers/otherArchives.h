// archivers/otherArchives.h
// Archives of the formats besides zip (7z, tar, LHA, RAR, CAB) read one entry at a time, through libarchive.
#pragma once

#include "platform/hostFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct archive;   // libarchive's reader; only otherArchives.cpp sees inside it

namespace archivers::other {

// The first bytes that tell the formats apart: tar's mark lies at 257.
constexpr std::size_t headLength = 263;

// The format whose mark `head` (the file's first bytes, fewer when the file is shorter) begins
// with, as a word for messages ("7z", "tar.gz", "LHA", ...); nullptr for none of them, which the
// zip reader then takes (a zip, or a zip behind a self-extracting program, or no archive at all).
const char* formatOf(const unsigned char* head, std::size_t length);

// Whether this build reads these formats (the Windows build may be made without libarchive).
bool available();

// No packet file is larger: MESSAGES.DAT ends where index files can no longer address it, and
// the other files are smaller still. An entry that does not state its size is cut off here.
constexpr std::uint64_t largestEntry = std::uint64_t{1} << 31;

enum class EntryKind : std::uint8_t { file, directory, symbolicLink, hardLink, device, other };

struct Entry {
    std::string name;   // as text in UTF-8 (bytes that are no UTF-8 read as code page 437)
    EntryKind kind = EntryKind::file;
    bool sizeStated = false;
    std::uint64_t size = 0;
};

// An archive open for reading from its first entry. Every failure below comes back as false with
// a problem text of one clause ("Truncated tar archive"), for the caller to put after its words.
struct Archive {
    platform::HostFile file;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;          // where the next read of the file starts
    std::vector<unsigned char> buffer;   // what libarchive was last handed
    ::archive* reader = nullptr;
    const char* format = nullptr;
    std::string readProblem;             // a read of the file that failed, for the problem text
    // The entry whose data is being read.
    std::uint64_t limit = 0;
    std::uint64_t produced = 0;
    bool sizeStated = false;
    // The reader failed on an entry's data. Its state is not to be trusted after that: a damaged
    // CAB folder, passed over, made it read through a null pointer.
    bool broken = false;
};

// Opens the file and its format's reader (only that one: the first bytes chose it). On failure
// nothing is open.
bool openArchive(const std::string& path, const char* format, Archive& archive, std::string& problem);
void closeArchive(Archive& archive);

// The next entry's header; its data, unless read, is passed over by the next call. False at the
// end (problem empty) or when the archive cannot be read on (problem set).
bool nextEntry(Archive& archive, Entry& entry, std::string& problem);

// Up to `capacity` bytes of the current entry's data into `bytes`; `got` is 0 once it has ended.
// Never more than one byte past the size the entry states (or largestEntry when it states
// none): that byte proves it longer, and a bomb's gigabytes never come out.
bool readEntryData(Archive& archive, const Entry& entry, void* bytes, std::size_t capacity, std::size_t& got,
                   std::string& problem);

} // namespace archivers::other
