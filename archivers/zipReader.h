// archivers/zipReader.h
// A zip archive read as a stream: its end record, its central directory one entry at a time, an entry's data.
#pragma once

#include "archivers/zipFormat.h"
#include "platform/hostFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace archivers::zip {

// An archive open for reading: where its central directory lies. Every failure below comes back
// as false with a problem text of one clause ("not a zip archive", "entry 3: ..."), for the
// caller to put after its own words.
struct Archive {
    platform::HostFile file;
    const unsigned char* bytes = nullptr;   // the whole archive, when it is read from memory instead
    std::uint64_t fileSize = 0;
    std::uint64_t entryCount = 0;
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    // Bytes before the zip's own start (a self-extracting archive's program) that its stored
    // offsets do not count: added to every one of them, so the archive reads as it would alone.
    std::uint64_t prefix = 0;
    std::string comment;   // the end record's, as stored
};

// Finds the end record in the last 65,557 bytes (and the zip64 one when a count or an offset is
// at its limit) and checks that the directory lies inside the file. On failure nothing is open.
bool openArchive(const std::string& path, Archive& archive, std::string& problem);
// The same for an archive held in memory, which must outlive the Archive; no file is opened.
bool openArchiveInMemory(const void* bytes, std::size_t size, Archive& archive, std::string& problem);
void closeArchive(Archive& archive);

// The central directory walked in order through a buffer of a fixed size, one record at a time.
struct DirectoryCursor {
    std::uint64_t next = 0;    // offset of the next record
    std::uint64_t given = 0;   // entries handed out so far
    std::vector<unsigned char> window;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

void startDirectory(const Archive& archive, DirectoryCursor& cursor);

// The next entry, its zip64 values applied. False at the end of the directory (problem empty) or
// for a malformed record (problem set; the walk cannot go on).
bool nextEntry(Archive& archive, DirectoryCursor& cursor, Entry& entry, std::string& problem);

// The whole directory walked once: every record well formed, and each entry's local header and
// data, and the directory itself, in a range of its own. N records pointing at one local header
// would have its data written N times (the zip bomb of overlapping entries). An entry whose local
// header cannot be read has no range here; it fails on its own when its data is opened.
bool checkSeparateEntries(Archive& archive, std::string& problem);

// The entry's name as text in UTF-8: the name an Info-ZIP Unicode path field gives when it
// belongs to this name, else the stored name as it is when the entry's UTF-8 flag is set or it is
// ASCII, else the stored name read as code page 437 (DOS's); NUL bytes become blanks.
std::string entryText(const Entry& entry);

// Bytes read as code page 437, as UTF-8 text.
std::string cp437Text(std::string_view name);

enum class DataMode {
    raw,       // exactly compressedSize bytes as stored, for a copy into another archive
    decoded,   // the file's bytes: stored or inflated, checked against size and CRC
};

// One entry's data being read; its local header has been checked.
struct EntryData {
    DataMode mode = DataMode::decoded;
    std::uint16_t method = 0;
    std::uint64_t offset = 0;     // of the next stored byte not yet read
    std::uint64_t left = 0;       // stored bytes not yet read
    std::uint64_t size = 0;
    std::uint64_t produced = 0;
    std::uint32_t expectedCrc = 0;
    std::uint32_t crc = 0;
    bool ended = false;
    bool inflating = false;       // the z_stream is initialised
    z_stream stream{};
    std::vector<unsigned char> input;
};

// Checks the local header (signature, method, data inside the file) and prepares the read.
// Decoded reads refuse an encrypted entry and any method but stored and deflated.
bool openEntryData(Archive& archive, const Entry& entry, DataMode mode, EntryData& data, std::string& problem);

// Up to `capacity` bytes into `bytes`; `got` is 0 once the data has ended, and in decoded mode
// its size and CRC have been checked by then. A decoded read never produces more than one byte
// past the entry's size: that byte proves the data longer, and a bomb's gigabytes never come out.
bool readEntryData(Archive& archive, EntryData& data, void* bytes, std::size_t capacity, std::size_t& got,
                   std::string& problem);
void closeEntryData(EntryData& data);

} // namespace archivers::zip
