// archivers/zipReader.cpp
// A zip archive read as a stream: its end record, its central directory one entry at a time, an entry's data.
#include "archivers/zipReader.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace archivers::zip {

namespace {

using platform::HostError;

// The end record, its comment of at most 65,535 bytes, nothing after it.
constexpr std::size_t endSearchSize = endRecordSize + 0xFFFF;
// Many ordinary records at a time; it grows for a record longer than it, up to the largest there
// is (its fixed part and three 16-bit lengths' worth), which few archives hold.
constexpr std::size_t directoryWindowSize = 1 << 16;
// The buffer openEntryData gives a deflated entry for its compressed bytes, which inflateSome
// refills whenever inflate has used it up.
constexpr std::size_t inputChunk = 65536;
// The field holds a version byte, the CRC of the stored name it was made for, then the name in
// UTF-8.
constexpr std::uint16_t unicodePathExtraId = 0x7075;

// Takes an index counted from 0 and shows it counted from 1, so index 0 gives "entry 1: ".
std::string entryLabel(std::uint64_t index)
{
    return "entry " + std::to_string(index + 1) + ": ";
}

// Exactly `count` bytes at `offset`, or a problem text.
bool readExactly(Archive& archive, std::uint64_t offset, void* bytes, std::size_t count, std::string& problem)
{
    if (archive.bytes != nullptr) {
        // The count is compared with what is left after the offset; the sum of the two could wrap
        // around for a huge offset and pass.
        if (offset > archive.fileSize || count > archive.fileSize - offset) {
            problem = "the archive ends early";
            return false;
        }
        std::copy_n(archive.bytes + offset, count, static_cast<unsigned char*>(bytes));
        return true;
    }
    std::size_t got = 0;
    const HostError error = platform::readHostFileAt(archive.file, offset, bytes, count, got);
    if (error != 0) {
        problem = "read error: " + platform::hostErrorText(error);
        return false;
    }
    // A short read comes without a host error, so it is told apart here by its length.
    if (got != count) {
        problem = "the archive ends early";
        return false;
    }
    return true;
}

// Where the directory may end: at the zip64 end record when there is one, else at the end record.
struct EndRecord {
    std::uint64_t entryCount = 0;
    // As stored, before any prefix is added; findDirectory adds it.
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryLimit = 0;
};

// Goes from the end record back to the locator right before it, and from there to the zip64 end
// record. `endOffset` is the end record's place in the file, and `end` is filled in only once the
// checks here have passed.
bool readZip64End(Archive& archive, std::uint64_t endOffset, EndRecord& end, std::string& problem)
{
    unsigned char locator[zip64LocatorSize];
    // The size test comes first because the subtraction after it would wrap around in a file with
    // no room for a locator.
    if (endOffset < zip64LocatorSize || !readExactly(archive, endOffset - zip64LocatorSize, locator,
                                                     sizeof locator, problem)
        || get32(locator) != zip64LocatorSignature) {
        problem = "its zip64 end record is missing";
        return false;
    }
    std::uint64_t recordOffset = get64(locator + 8);
    unsigned char record[zip64EndRecordSize];
    // These are the disk that holds the zip64 end record and the number of disks; a count of 0 is
    // accepted like 1.
    if (get32(locator + 4) != 0 || get32(locator + 16) > 1) {
        problem = "it spans more than one disk";
        return false;
    }
    // Fills `record` as it tests, so after a success the fields below are read from there. The
    // record must end where the locator starts or earlier: with the end record at 1000, the
    // locator is at 980 and the record at 924 at the latest.
    const auto recordAt = [&](std::uint64_t offset) {
        std::string ignored;
        return endOffset >= zip64LocatorSize + zip64EndRecordSize
               && offset <= endOffset - zip64LocatorSize - zip64EndRecordSize && readExactly(archive, offset, record, sizeof record, ignored)
               && get32(record) == zip64EndRecordSignature;
    };
    // Behind a self-extracting prefix the locator's offset falls short by the prefix; the record
    // then lies right before the locator.
    if (!recordAt(recordOffset)) {
        // In a file too short for both records this wraps around, but recordAt refuses on the size
        // of endOffset before it looks at the offset.
        recordOffset = endOffset - zip64LocatorSize - zip64EndRecordSize;
        if (!recordAt(recordOffset)) {
            problem = "its zip64 end record is missing";
            return false;
        }
    }
    // Besides the two disk numbers, the entries on this disk must equal the entries in total.
    if (get32(record + 16) != 0 || get32(record + 20) != 0 || get64(record + 24) != get64(record + 32)) {
        problem = "it spans more than one disk";
        return false;
    }
    end.entryCount = get64(record + 32);
    end.directorySize = get64(record + 40);
    end.directoryOffset = get64(record + 48);
    // The place where the record was found, not the one the locator gave, so that prefixOf can
    // measure a prefix from it.
    end.directoryLimit = recordOffset;
    return true;
}

// The end record at `at` of the tail read from `tailStart`, checked.
bool useEndRecord(Archive& archive, const unsigned char* record, std::uint64_t endOffset, EndRecord& end,
                  std::string& problem)
{
    const std::uint16_t disk = get16(record + 4);
    const std::uint16_t directoryDisk = get16(record + 6);
    const std::uint16_t diskEntries = get16(record + 8);
    const std::uint16_t entries = get16(record + 10);
    const std::uint32_t size = get32(record + 12);
    const std::uint32_t offset = get32(record + 16);
    // One field at its limit is enough, and then count, size and offset are all taken from the
    // zip64 record. The 16-bit disk fields are left unchecked in that case, as readZip64End checks
    // the zip64 ones.
    if (entries == zip64Count || diskEntries == zip64Count || size == zip64Value || offset == zip64Value) {
        if (!readZip64End(archive, endOffset, end, problem))
            return false;
    } else {
        if (disk != 0 || directoryDisk != 0 || diskEntries != entries) {
            problem = "it spans more than one disk";
            return false;
        }
        end.entryCount = entries;
        end.directorySize = size;
        end.directoryOffset = offset;
        end.directoryLimit = endOffset;
    }
    // Offset first, then size against the room behind it, so that no sum can wrap around. With a
    // limit of 1000 and an offset of 900, a size of 100 passes and 101 does not.
    if (end.directoryOffset > end.directoryLimit || end.directorySize > end.directoryLimit - end.directoryOffset) {
        problem = "its central directory lies outside the file";
        return false;
    }
    // A central record takes at least 46 bytes, so 3 entries need a directory of 138 or more. This
    // ties the stated count to bytes the file really has before anything loops or reserves by it.
    if (end.entryCount > end.directorySize / centralHeaderSize) {
        problem = "its central directory is too short for its " + std::to_string(end.entryCount) + " entries";
        return false;
    }
    return true;
}

// The bytes between the directory's stored end and where it really ends, when its first record
// lies that much further on, as behind a self-extracting archive's program; else 0, and the
// offsets are taken as stored.
std::uint64_t prefixOf(Archive& archive, const EndRecord& end)
{
    // useEndRecord has checked that offset plus size stays within the limit, so this sum cannot
    // wrap around.
    const std::uint64_t storedEnd = end.directoryOffset + end.directorySize;
    if (end.entryCount == 0 || end.directoryLimit <= storedEnd)
        return 0;
    // With a stored offset of 1000, a size of 200 and a limit of 1700, the prefix is 500 and the
    // directory should start at 1500. The signature there decides: without it the gap is just
    // unused bytes.
    const std::uint64_t prefix = end.directoryLimit - storedEnd;
    unsigned char signature[4];
    std::string ignored;
    if (!readExactly(archive, end.directoryOffset + prefix, signature, sizeof signature, ignored)
        || get32(signature) != centralHeaderSignature)
        return 0;
    return prefix;
}

// Makes the next `count` bytes of the directory readable in the window.
const unsigned char* windowAt(Archive& archive, DirectoryCursor& cursor, std::size_t count, std::string& problem)
{
    // The caller must have checked that `count` bytes are left in the directory, since the read
    // below is cut at its end. The pointer returned holds until the next call, which may refill or
    // enlarge the window.
    if (cursor.next < cursor.windowStart || cursor.next + count > cursor.windowStart + cursor.windowLength) {
        const std::uint64_t directoryEnd = archive.directoryOffset + archive.directorySize;
        // Growing happens here alone, and the window keeps its larger size for the records after
        // it.
        if (cursor.window.size() < count)
            cursor.window.resize(count);
        // The window restarts at the current record, so a record cut by the old window's end is
        // read again whole.
        cursor.windowStart = cursor.next;
        cursor.windowLength = static_cast<std::size_t>(
            std::min<std::uint64_t>(cursor.window.size(), directoryEnd - cursor.next));
        if (!readExactly(archive, cursor.windowStart, cursor.window.data(), cursor.windowLength, problem))
            return nullptr;
    }
    return cursor.window.data() + (cursor.next - cursor.windowStart);
}

// A zip64 value takes the next 8 bytes of the field when the record's own is at its limit.
bool takeZip64(std::uint64_t& value, const unsigned char*& at, const unsigned char* end)
{
    // A value below its limit has no bytes in the field, so `at` stays put for the next value.
    if (value != zip64Value)
        return true;
    if (end - at < 8)
        return false;
    value = get64(at);
    at += 8;
    return true;
}

// Code page 437's characters as Unicode; the first 32 and the last of ASCII are its symbols.
constexpr std::uint16_t cp437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by the byte less 128. Byte 127 is in neither table; cp437Text handles it itself.
constexpr std::uint16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

// A 16-bit code needs three bytes at most: 0x00C7 becomes C3 87, and 0x263A becomes E2 98 BA.
void appendUtf8(std::string& text, std::uint16_t code)
{
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Called once a read has given no more bytes. readEntryData has already refused data longer than
// its size, so a difference here means shorter. Size goes before CRC because short data would
// normally fail both, and the size says more.
bool finishDecoded(EntryData& data, std::string& problem)
{
    if (data.produced != data.size) {
        problem = "its data is shorter than its size";
        return false;
    }
    if (data.crc != data.expectedCrc) {
        problem = "its data does not match its CRC";
        return false;
    }
    return true;
}

// Stored bytes into `bytes`, at most `count` and no more than are left.
bool readStored(Archive& archive, EntryData& data, unsigned char* bytes, std::size_t count, std::size_t& got,
                std::string& problem)
{
    // With nothing left this gives 0 bytes and succeeds, which is how the end is told. Raw reads,
    // stored entries and the input of inflateSome all go through here.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(count, data.left));
    if (got > 0 && !readExactly(archive, data.offset, bytes, got, problem))
        return false;
    // Moved on only after the read succeeded, so a failed read leaves the position as it was.
    data.offset += got;
    data.left -= got;
    return true;
}

// Inflates until there is at least one byte of output or the stream has ended, so a result of 0
// bytes means the end and not a pause for more input. It may give fewer than `count` bytes.
bool inflateSome(Archive& archive, EntryData& data, unsigned char* bytes, std::size_t count, std::size_t& got,
                 std::string& problem)
{
    z_stream& stream = data.stream;
    stream.next_out = bytes;
    // The cast loses nothing, as readEntryData keeps the count within what a uInt holds.
    stream.avail_out = static_cast<uInt>(count);
    while (stream.avail_out == count && !data.ended) {
        // Refilled only when empty: next_in points into this same buffer, and a read would
        // overwrite bytes inflate has yet to use.
        if (stream.avail_in == 0 && data.left > 0) {
            std::size_t read = 0;
            if (!readStored(archive, data, data.input.data(), data.input.size(), read, problem))
                return false;
            stream.next_in = data.input.data();
            stream.avail_in = static_cast<uInt>(read);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // Output may arrive together with the end. It is returned now, and the next call skips
            // the loop and gives 0 bytes.
            data.ended = true;
        } else if (result == Z_MEM_ERROR) {
            problem = "out of memory";
            return false;
        } else if (result == Z_BUF_ERROR && stream.avail_in == 0 && data.left == 0) {
            // No progress, no input in the buffer and none left in the archive. Z_BUF_ERROR in
            // other cases is no failure; the loop goes round and fetches more input.
            problem = "its compressed data ends early";
            return false;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            problem = "its compressed data is damaged";
            return false;
        }
    }
    got = count - stream.avail_out;
    return true;
}

// The end record found in the open archive, and where its directory lies.
bool findDirectory(Archive& archive, std::string& problem)
{
    archive.directoryOffset = 0;
    // A file shorter than the search size is read whole.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(archive.fileSize, endSearchSize));
    const std::uint64_t tailStart = archive.fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    bool found = false;
    problem.clear();
    if (tailSize >= endRecordSize && readExactly(archive, tailStart, tail.data(), tailSize, problem)) {
        // The last end record whose comment fits the file; one whose directory is not where it
        // says gives way to an earlier one, as a comment may hold an end record's bytes.
        std::string firstProblem;
        // `at` is tested and then lowered, so the body sees tailSize - 22 first and 0 last. A tail
        // of exactly 22 bytes gives one round, with `at` 0.
        for (std::size_t at = tailSize - endRecordSize + 1; at-- > 0 && !found;) {
            if (get32(&tail[at]) != endRecordSignature || at + endRecordSize + get16(&tail[at + 20]) > tailSize)
                continue;
            EndRecord end;
            std::string candidateProblem;
            if (useEndRecord(archive, &tail[at], tailStart + at, end, candidateProblem)) {
                archive.entryCount = end.entryCount;
                archive.prefix = prefixOf(archive, end);
                // From here on the directory's offset is a true place in the file. The entries'
                // local header offsets stay as stored, and their users add archive.prefix.
                archive.directoryOffset = end.directoryOffset + archive.prefix;
                archive.directorySize = end.directorySize;
                archive.comment.assign(reinterpret_cast<const char*>(&tail[at + endRecordSize]), get16(&tail[at + 20]));
                found = true;
            } else if (firstProblem.empty()) {
                // When no candidate works, the one nearest the file's end is reported; its
                // complaint is kept over those of earlier ones.
                firstProblem = candidateProblem;
            }
        }
        problem = found ? "" : firstProblem;
    }
    if (!found) {
        // Still empty when the file is too short or no candidate was found; a read error or a
        // candidate's complaint is kept.
        if (problem.empty())
            problem = "not a zip archive";
        // A failed open closes the file itself.
        closeArchive(archive);
        return false;
    }
    return true;
}

} // namespace

bool openArchive(const std::string& path, Archive& archive, std::string& problem)
{
    archive = Archive{};
    if (const HostError error = platform::openHostFileForReading(path, archive.file, archive.fileSize); error != 0) {
        problem = platform::hostErrorText(error);
        return false;
    }
    return findDirectory(archive, problem);
}

// The bytes are not copied, so they must outlive the archive. The pointer must not be null either,
// since readExactly tells a memory archive from a file by it.
bool openArchiveInMemory(const void* bytes, std::size_t size, Archive& archive, std::string& problem)
{
    archive = Archive{};
    archive.bytes = static_cast<const unsigned char*>(bytes);
    archive.fileSize = size;
    return findDirectory(archive, problem);
}

void closeArchive(Archive& archive)
{
    if (archive.file.handle >= 0)
        platform::closeHostFile(archive.file);
}

// Sets the cursor to the first record, whatever it was used for before. The window length of 0
// makes the first windowAt call read.
void startDirectory(const Archive& archive, DirectoryCursor& cursor)
{
    cursor.next = archive.directoryOffset;
    cursor.given = 0;
    cursor.window.resize(directoryWindowSize);
    cursor.windowStart = 0;
    cursor.windowLength = 0;
}

// False means either the end or a failure: an empty `problem` is the end. The cursor moves only
// after a record has passed its checks, and after a failure `entry` may be partly filled.
bool nextEntry(Archive& archive, DirectoryCursor& cursor, Entry& entry, std::string& problem)
{
    problem.clear();
    const std::uint64_t directoryEnd = archive.directoryOffset + archive.directorySize;
    if (cursor.given == archive.entryCount) {
        // After the last entry the cursor must stand exactly at the directory's end.
        if (cursor.next != directoryEnd)
            problem = "its central directory holds more than its " + std::to_string(archive.entryCount) + " entries";
        return false;
    }
    const std::string label = entryLabel(cursor.given);
    if (directoryEnd - cursor.next < centralHeaderSize) {
        problem = label + "its central record runs past the directory's end";
        return false;
    }
    // The fixed part is fetched first because it holds the lengths that tell how much the whole
    // record needs.
    const unsigned char* record = windowAt(archive, cursor, centralHeaderSize, problem);
    if (record == nullptr)
        return false;
    if (get32(record) != centralHeaderSignature) {
        problem = label + "no central record where one should be";
        return false;
    }
    const std::size_t nameLength = get16(record + 28);
    const std::size_t extraLength = get16(record + 30);
    // At most 46 + 3 * 65,535 = 196,651 bytes, which bounds how far the window can grow.
    const std::size_t recordSize = centralHeaderSize + nameLength + extraLength + get16(record + 32);
    if (directoryEnd - cursor.next < recordSize) {
        problem = label + "its central record runs past the directory's end";
        return false;
    }
    // This may refill or move the window, so `record` has to be taken anew.
    record = windowAt(archive, cursor, recordSize, problem);
    if (record == nullptr)
        return false;
    entry.versionMadeBy = get16(record + 4);
    entry.versionNeeded = get16(record + 6);
    entry.flags = get16(record + 8);
    entry.method = get16(record + 10);
    entry.dosTime = get16(record + 12);
    entry.dosDate = get16(record + 14);
    entry.crc = get32(record + 16);
    // This size, the next and the header offset are 32-bit values in 64-bit fields. One at its
    // limit is replaced when the loop below meets a zip64 field, and otherwise stands as it is.
    entry.compressedSize = get32(record + 20);
    entry.size = get32(record + 24);
    entry.internalAttributes = get16(record + 36);
    entry.externalAttributes = get32(record + 38);
    entry.localHeaderOffset = get32(record + 42);
    entry.name.assign(reinterpret_cast<const char*>(record + centralHeaderSize), nameLength);
    entry.unicodeName.clear();
    const unsigned char* extra = record + centralHeaderSize + nameLength;
    entry.extra.assign(reinterpret_cast<const char*>(extra), extraLength);
    entry.comment.assign(reinterpret_cast<const char*>(extra + extraLength), recordSize - centralHeaderSize - nameLength
                                                                               - extraLength);
    const unsigned char* extraEnd = extra + extraLength;
    // Fewer than four bytes at the end are padding, not a field.
    while (extraEnd - extra >= 4) {
        const std::uint16_t id = get16(extra);
        const std::size_t length = get16(extra + 2);
        const unsigned char* field = extra + 4;
        if (static_cast<std::size_t>(extraEnd - field) < length) {
            problem = label + "its extra field runs past its record";
            return false;
        }
        if (id == zip64ExtraId) {
            // The order is fixed: size, compressed size, offset, with just those at their limit
            // present. If size and offset are at the limit and the compressed size is 100, the
            // first 8 bytes go to size and the next 8 to the offset.
            const unsigned char* at = field;
            if (!takeZip64(entry.size, at, field + length) || !takeZip64(entry.compressedSize, at, field + length)
                || !takeZip64(entry.localHeaderOffset, at, field + length)) {
                problem = label + "its zip64 extra field is too short";
                return false;
            }
        } else if (id == unicodePathExtraId && length >= 5 && field[0] == 1
                   && get32(field + 1) == crc32(0, record + centralHeaderSize, static_cast<uInt>(nameLength))) {
            // The CRC matched the stored name, so the field belongs to it. A field left behind
            // when the name was changed fails that test and is ignored. The 5 bytes skipped are
            // the version and the CRC.
            std::string unicode(reinterpret_cast<const char*>(field + 5), length - 5);
            // Cuts the name at its first NUL; without one, find gives npos and the whole length
            // stays.
            unicode.resize(std::min(unicode.size(), unicode.find('\0')));
            if (guessEncoding(unicode) != NameEncoding::cp437)
                entry.unicodeName = unicode;
        }
        extra = field + length;
    }
    // guessEncoding also answers cp437 for control characters other than tab, CR and LF, so a
    // flagged name holding a NUL is refused here too.
    if ((entry.flags & flagUtf8Name) != 0 && guessEncoding(entry.name) == NameEncoding::cp437) {
        problem = label + "its name is marked as UTF-8 but is not";
        return false;
    }
    cursor.next += recordSize;
    ++cursor.given;
    return true;
}

// Finds entries whose bytes overlap each other or the directory. One walk is enough while the
// ranges come in rising order; otherwise a second walk collects them for sorting. Entries whose
// local header or data cannot be located are passed over, as openEntryData reports those when they
// are opened.
bool checkSeparateEntries(Archive& archive, std::string& problem)
{
    // Where an entry's local header and data start and end.
    struct Range {
        std::uint64_t start;
        // One past the last byte, so a range may start where another ends.
        std::uint64_t end;
        std::uint64_t entry;
    };
    const auto entryNamed = [](std::uint64_t index) { return "entry " + std::to_string(index + 1); };
    const std::uint64_t directoryEnd = archive.directoryOffset + archive.directorySize;
    // Walks the directory, handing each entry's range to `take`; false for a malformed record or
    // a range in the directory.
    const auto walkRanges = [&](const std::function<void(const Range&)>& take) {
        // A cursor of its own, so a walk the caller has under way is not disturbed.
        DirectoryCursor cursor;
        startDirectory(archive, cursor);
        Entry entry;
        for (std::uint64_t index = 0; nextEntry(archive, cursor, entry, problem); ++index) {
            unsigned char header[localHeaderSize];
            std::string ignored;
            if (entry.localHeaderOffset > archive.fileSize - archive.prefix)
                continue;
            const std::uint64_t start = archive.prefix + entry.localHeaderOffset;
            if (archive.fileSize - start < localHeaderSize
                || !readExactly(archive, start, header, sizeof header, ignored)
                || get32(header) != localHeaderSignature)
                continue;
            // The name and extra lengths come from the local header, whose extra field may differ
            // in length from the central one.
            const std::uint64_t dataStart = start + localHeaderSize + get16(header + 26) + get16(header + 28);
            if (dataStart > archive.fileSize || entry.compressedSize > archive.fileSize - dataStart)
                continue;
            const Range range{start, dataStart + entry.compressedSize, index};
            // With the directory at 1000 to 1200, an entry from 900 to 1000 passes and one from
            // 900 to 1001 overlaps it.
            if (range.start < directoryEnd && archive.directoryOffset < range.end) {
                problem = entryNamed(index) + " and the central directory overlap";
                return false;
            }
            take(range);
        }
        // nextEntry leaves `problem` empty at a proper end and sets it for a bad record.
        return problem.empty();
    };
    // Archives list their entries in the order of their data: each range then needs only a look
    // at the one before it, and no list is kept.
    bool ordered = true;
    Range before{0, 0, 0};
    bool first = true;
    std::string overlap;
    const bool walked = walkRanges([&](const Range& range) {
        // The walk cannot be stopped from here, so later ranges are ignored once the outcome is
        // known. A malformed record further on is still found, and is reported before an overlap.
        if (!ordered || !overlap.empty())
            return;
        if (!first && range.start < before.end) {
            // After a range of 100 to 200, a start of 150 is an overlap for certain. A start of 50
            // only shows that the order is broken, and sorting has to decide.
            if (range.start < before.start)
                ordered = false;
            else
                overlap = entryNamed(before.entry) + " and " + entryNamed(range.entry) + " overlap";
        }
        before = range;
        first = false;
    });
    if (!walked)
        return false;
    if (!overlap.empty()) {
        problem = overlap;
        return false;
    }
    if (ordered)
        return true;
    std::vector<Range> ranges;
    // Capped at about a million, so that a large stated count does not claim memory up front; the
    // vector grows past it if the ranges are really there.
    ranges.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(archive.entryCount, 1 << 20)));
    if (!walkRanges([&](const Range& range) { ranges.push_back(range); }))
        return false;
    // Once sorted by start, comparing neighbours is enough: if two ranges overlap at all, some
    // neighbouring pair does. Equal starts overlap too, as a range is at least a local header
    // long.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start < ranges[i - 1].end) {
            // Sorting lost the directory's order, so the lower entry number is put first again.
            const std::uint64_t one = std::min(ranges[i - 1].entry, ranges[i].entry);
            const std::uint64_t other = std::max(ranges[i - 1].entry, ranges[i].entry);
            problem = entryNamed(one) + " and " + entryNamed(other) + " overlap";
            return false;
        }
    }
    return true;
}

// Gives the name as UTF-8, from the first source that applies: the Unicode path field, the stored
// name if flagged or plain ASCII, then the stored name decoded as code page 437.
std::string entryText(const Entry& entry)
{
    if (!entry.unicodeName.empty())
        return entry.unicodeName;
    std::string name = entry.name;
    // Done before the encoding is guessed, as a NUL would make an otherwise ASCII name count as
    // code page 437.
    std::replace(name.begin(), name.end(), '\0', ' ');
    // Bytes that read as UTF-8 without the flag are code page 437's all the same: a DOS packer's
    // names that happen to form such sequences.
    if ((entry.flags & flagUtf8Name) != 0 || guessEncoding(name) == NameEncoding::ascii)
        return name;
    return cp437Text(name);
}

std::string cp437Text(std::string_view name)
{
    std::string text;
    // appendUtf8 writes at most three bytes for a character, so the text does not have to grow.
    text.reserve(name.size() * 3);
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Control bytes become symbols here, so a tab in such a name turns into 0x25CB and is no
        // longer a tab.
        appendUtf8(text, byte < 32 ? cp437Low[byte] : byte == 127 ? 0x2302 : byte > 127 ? cp437High[byte - 128] : byte);
    }
    return text;
}

bool openEntryData(Archive& archive, const Entry& entry, DataMode mode, EntryData& data, std::string& problem)
{
    // Must come before the reset below, which would wipe the stream's state while zlib's memory
    // for it was still held. So `data` can be used for one entry after another.
    closeEntryData(data);
    data = EntryData{};
    data.mode = mode;
    // Raw mode hands over the bytes as stored, so encryption and unknown methods do not matter to
    // it.
    if (mode == DataMode::decoded) {
        if ((entry.flags & flagEncrypted) != 0) {
            problem = "it is encrypted";
            return false;
        }
        if (entry.method != methodStored && entry.method != methodDeflated) {
            problem = "its compression method " + std::to_string(entry.method) + " is not supported";
            return false;
        }
    }
    unsigned char header[localHeaderSize];
    const std::uint64_t headerOffset = archive.prefix + entry.localHeaderOffset;
    // The stored offset is tested against the room behind the prefix first; only then is the sum
    // in headerOffset known not to have wrapped around.
    if (entry.localHeaderOffset > archive.fileSize - archive.prefix || archive.fileSize - headerOffset < localHeaderSize) {
        problem = "its local header lies outside the file";
        return false;
    }
    if (!readExactly(archive, headerOffset, header, sizeof header, problem))
        return false;
    if (get32(header) != localHeaderSignature) {
        problem = "no local header where its central record says";
        return false;
    }
    // Just the method is compared. Sizes and CRC are taken from the central record, as a local
    // header may leave them to a data descriptor after the data.
    if (get16(header + 8) != entry.method) {
        problem = "its local header and its central record disagree";
        return false;
    }
    const std::uint64_t dataStart = headerOffset + localHeaderSize + get16(header + 26) + get16(header + 28);
    if (dataStart > archive.fileSize || entry.compressedSize > archive.fileSize - dataStart) {
        problem = "its data lies outside the file";
        return false;
    }
    data.method = entry.method;
    data.offset = dataStart;
    data.left = entry.compressedSize;
    data.size = entry.size;
    data.expectedCrc = entry.crc;
    data.crc = crc32(0, nullptr, 0);
    if (mode == DataMode::decoded && entry.method == methodDeflated) {
        data.input.resize(inputChunk);
        // Negative window bits mean bare deflate data with no zlib header, as zip stores it.
        // zlib's state points back to this stream, so `data` must not be copied or moved until it
        // is closed.
        if (inflateInit2(&data.stream, -MAX_WBITS) != Z_OK) {
            problem = "out of memory";
            return false;
        }
        // Set only after zlib has accepted the stream, so closeEntryData never ends one that was
        // not started.
        data.inflating = true;
    }
    return true;
}

// True with `got` at 0 is the end of the data. Decoded data has its full size and CRC checked only
// by that last call, so a caller must read on until then; raw data is not checked against them.
bool readEntryData(Archive& archive, EntryData& data, void* bytes, std::size_t capacity, std::size_t& got,
                   std::string& problem)
{
    got = 0;
    unsigned char* out = static_cast<unsigned char*>(bytes);
    // zlib counts in uInt, both for inflate's output and for crc32.
    capacity = std::min<std::size_t>(capacity, std::numeric_limits<uInt>::max());
    if (data.mode == DataMode::raw)
        return readStored(archive, data, out, capacity, got, problem);
    // Repeats the failure if called again after it, and keeps the subtraction below from wrapping
    // around.
    if (data.produced > data.size) {
        problem = "its data is longer than its size";
        return false;
    }
    const std::uint64_t allowed = data.size - data.produced;
    // Asks for one byte more than is due, to catch data that goes on too long. With a size of 10
    // and 10 produced, 1 byte is wanted: none is the proper end, one makes 11 and fails.
    const std::size_t wanted = allowed < capacity ? static_cast<std::size_t>(allowed) + 1 : capacity;
    const bool ok = data.method == methodStored ? readStored(archive, data, out, wanted, got, problem)
                                                : inflateSome(archive, data, out, wanted, got, problem);
    if (!ok)
        return false;
    if (got == 0)
        return finishDecoded(data, problem);
    data.produced += got;
    data.crc = static_cast<std::uint32_t>(crc32(data.crc, out, static_cast<uInt>(got)));
    if (data.produced > data.size) {
        problem = "its data is longer than its size";
        return false;
    }
    return true;
}

// May be called twice or on data that was never inflated, as the flag lets inflateEnd run once for
// each successful start.
void closeEntryData(EntryData& data)
{
    if (data.inflating)
        inflateEnd(&data.stream);
    data.inflating = false;
}

} // namespace archivers::zip
