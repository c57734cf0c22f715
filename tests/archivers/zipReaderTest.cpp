// tests/archivers/zipReaderTest.cpp
// The archivers' zip reader on archives that libzip and Info-ZIP made, whole and damaged.
#include "archivers/zipReader.h"
#include "tests/portable.h"
#include "tests/archivers/libzipArchive.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace az = archivers::zip;

namespace {

// A path that cannot be opened gives an empty string, the same as an empty file, so callers that
// need the content have to notice that themselves.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Old content is dropped. The stream is a temporary that closes at the end of the statement, so
// the bytes are in the file before the caller goes on to read it or run zip on it.
void putBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Text that deflates well, and bytes that do not.
std::string sampleData(std::size_t count, bool random)
{
    // The seed is the count itself, so the same count gives the same bytes on each run and a
    // failure can be repeated.
    std::mt19937 generator(static_cast<unsigned>(count));
    std::string data(count, '\0');
    // The text is 18 characters long and starts over at each multiple of 18: byte 18 is 'Q' again,
    // and the literal's closing NUL is never reached.
    for (std::size_t i = 0; i < count; ++i)
        data[i] = random ? static_cast<char>(generator()) : "QWK message text\r\n"[i % 18];
    return data;
}

using libzipFixture::Source;
using libzipFixture::makeLibzipArchive;

// What libzip reads in the archive, entry by entry: the record, the stored bytes and the data.
struct Expected {
    // Holds just the name, method, CRC and two sizes; the record's other fields keep their
    // defaults and must not be compared.
    az::Entry entry;
    std::string text;   // the name as libzip gives it
    std::string raw;
    std::string data;
};

// Gives the expected side of expectSameAsLibzip. An archive that libzip cannot open is recorded as
// a test failure and yields no entries.
std::vector<Expected> readWithLibzip(const fs::path& path)
{
    std::vector<Expected> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns one;
    // hence the EXPECT and the explicit return after it.
    EXPECT_NE(archive, nullptr) << error;
    if (archive == nullptr)
        return entries;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0)); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        Expected expected;
        // The raw flag gives the name's bytes as stored, while the call without flags below gives
        // libzip's own conversion to UTF-8.
        expected.entry.name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        expected.text = zip_get_name(archive, i, 0);
        expected.entry.method = static_cast<std::uint16_t>(stat.comp_method);
        expected.entry.crc = stat.crc;
        expected.entry.size = stat.size;
        expected.entry.compressedSize = stat.comp_size;
        // Two passes over the same entry: first its bytes as they lie in the archive, then, with
        // no flags, the decoded data.
        for (const zip_flags_t flags : {zip_flags_t{ZIP_FL_COMPRESSED}, zip_flags_t{0}}) {
            std::string& bytes = flags == 0 ? expected.data : expected.raw;
            // The buffer takes its full length before the read, so a short read shows as a count
            // that differs from it; an empty entry expects 0.
            bytes.resize(flags == 0 ? stat.size : stat.comp_size);
            zip_file_t* file = zip_fopen_index(archive, i, flags);
            EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
            zip_fclose(file);
        }
        entries.push_back(expected);
    }
    // Closes without writing, as nothing was changed.
    zip_discard(archive);
    return entries;
}

// The whole of an entry's data in one mode, read in pieces of `piece` bytes.
bool readAll(az::Archive& archive, const az::Entry& entry, az::DataMode mode, std::string& bytes,
             std::string& problem, std::size_t piece = 4096)
{
    // Whatever was read before a failure stays in `bytes`, and DecodedReadStopsOneBytePastTheSize
    // measures that.
    az::EntryData data;
    bytes.clear();
    bool ok = az::openEntryData(archive, entry, mode, data, problem);
    std::string buffer(piece, '\0');
    // Starting `got` at 1 lets the loop begin; a successful read of 0 bytes then means the end of
    // the data.
    for (std::size_t got = 1; ok && got > 0;) {
        ok = az::readEntryData(archive, data, buffer.data(), buffer.size(), got, problem);
        // Runs after a failing read as well, so the bytes which that call still delivered are
        // kept; `got` has to be valid in that case too.
        bytes.append(buffer, 0, got);
    }
    // Reached on each path, including the one where openEntryData failed.
    az::closeEntryData(data);
    return ok;
}

// Every entry through the reader: the directory's records, then each one's data.
struct Walk {
    std::string problem;   // the first one met, prefixed by where it came
    std::vector<az::Entry> entries;
    // Runs parallel to `entries`: item i is the decoded data of entry i. It stays empty when walk
    // is told not to read data, and ends early at the first data problem.
    std::vector<std::string> data;
    std::vector<std::string> raw;
};

// Goes through open, directory and data in that order and stops at the first step that fails, so
// the prefix tells how far the reader came. Passing false for `readData` checks the records alone.
Walk walk(const fs::path& path, bool readData = true)
{
    Walk result;
    az::Archive archive;
    if (!az::openArchive(path.string(), archive, result.problem)) {
        result.problem = "open: " + result.problem;
        return result;
    }
    az::DirectoryCursor cursor;
    az::startDirectory(archive, cursor);
    az::Entry entry;
    std::string problem;
    // nextEntry returns false both at the end and on an error; only a text in `problem` tells the
    // two apart.
    while (az::nextEntry(archive, cursor, entry, problem))
        result.entries.push_back(entry);
    if (!problem.empty())
        result.problem = "directory: " + problem;
    // Entries read before a directory problem are kept, but their data is not, so a data problem
    // can never replace the earlier one.
    for (std::size_t i = 0; readData && result.problem.empty() && i < result.entries.size(); ++i) {
        std::string data;
        std::string raw;
        // The raw read is tried only once the decoded one has succeeded, so a damaged entry is
        // reported with the decoder's problem.
        if (!readAll(archive, result.entries[i], az::DataMode::decoded, data, problem)
            || !readAll(archive, result.entries[i], az::DataMode::raw, raw, problem))
            result.problem = "data: " + problem;
        // Added even when the read failed, so that `data` and `raw` stay equally long.
        result.data.push_back(data);
        result.raw.push_back(raw);
    }
    az::closeArchive(archive);
    return result;
}

// The ASSERTs here leave this function only, not the test that called it.
void expectSameAsLibzip(const fs::path& path)
{
    const std::vector<Expected> expected = readWithLibzip(path);
    const Walk read = walk(path);
    // With no problem there is one item in `data` and `raw` for each entry, which the indexing
    // below depends on.
    ASSERT_EQ(read.problem, "");
    ASSERT_EQ(read.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].entry.name);
        const az::Entry& entry = read.entries[i];
        EXPECT_EQ(entry.name, expected[i].entry.name);
        EXPECT_EQ(az::entryText(entry), expected[i].text);
        EXPECT_EQ(entry.method, expected[i].entry.method);
        EXPECT_EQ(entry.crc, expected[i].entry.crc);
        EXPECT_EQ(entry.size, expected[i].entry.size);
        EXPECT_EQ(entry.compressedSize, expected[i].entry.compressedSize);
        // Compared inside EXPECT_TRUE so that a mismatch does not print both strings, which can be
        // 300000 bytes long.
        EXPECT_TRUE(read.data[i] == expected[i].data);
        EXPECT_TRUE(read.raw[i] == expected[i].raw);
    }
}

// GoogleTest builds a new fixture for each test, so no test sees another's archives and names such
// as GOOD.ZIP can be used again.
class ZipReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = portable::makeScratchDirectory("zorvak-zipreader");
        // A fatal failure here keeps the test body from running; with an empty root its files
        // would land in the working directory.
        ASSERT_FALSE(root.empty());
    }

    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // directory does not fail a test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Writes the sources into root and packs them there in the given order. `stored` is not looked
    // at: zip picks the methods itself unless `options` say otherwise. Names go to the shell
    // unquoted, so they must hold no spaces or shell characters.
    void infoZip(const std::string& options, const std::vector<Source>& sources)
    {
        std::string names;
        for (const Source& source : sources) {
            putBytes(root / source.name, source.data);
            names += " " + source.name;
        }
        // Changing into root first stores the names without a directory. The zip command adds to
        // an A.ZIP that already exists, so callers running it twice remove the old one first.
        ASSERT_EQ(std::system(("cd '" + root.string() + "' && zip -q -X " + options + " A.ZIP" + names).c_str()), 0);
    }

    fs::path root;
};

// Covers deflated, stored, empty, hardly compressible and one-byte entries, the first far longer
// than one 4096-byte piece of readAll. The order matters: LongRecordsAmongShortOnesAreReadWhole
// addresses entries 1, 3 and 4 by index.
const std::vector<Source> packetFiles = {
    {"MESSAGES.DAT", sampleData(300000, false)},
    {"CONTROL.DAT", "BOARD\r\nCITY\r\n", true},
    {"EMPTY.NDX", ""},
    {"RANDOM.BIN", sampleData(70000, true)},
    {"TINY.TXT", "x", true},
};

TEST_F(ZipReaderTest, ReadsWhatLibzipAndInfoZipWroteAsLibzipDoes)
{
    makeLibzipArchive(root / "LIBZIP.ZIP", packetFiles);
    expectSameAsLibzip(root / "LIBZIP.ZIP");

    // Plain, and with zip64 records forced: its end record points to the zip64 one.
    for (const std::string options : {"", "-fz"}) {
        SCOPED_TRACE("zip " + options);
        // Without this the second pass would update the first pass's archive instead of writing a
        // new one.
        fs::remove(root / "A.ZIP");
        infoZip(options, packetFiles);
        expectSameAsLibzip(root / "A.ZIP");
    }
}

TEST_F(ZipReaderTest, MoreEntriesThanTheEndRecordHoldsComeFromTheZip64EndRecord)
{
    std::vector<Source> many;
    // The end record counts entries in 16 bits, at most 65535, so 65537 do not fit. Even numbers
    // are stored and odd ones deflated.
    for (int i = 0; i < 65537; ++i)
        many.push_back({std::to_string(i) + ".NDX", std::string(1, static_cast<char>('A' + i % 26)), i % 2 == 0});
    makeLibzipArchive(root / "MANY.ZIP", many);

    // Only the records are walked; reading the data of all 65537 entries twice would add time and
    // no further case, so the last entry stands for them.
    const Walk read = walk(root / "MANY.ZIP", false);

    ASSERT_EQ(read.problem, "");
    ASSERT_EQ(read.entries.size(), many.size());
    EXPECT_EQ(read.entries.back().name, "65536.NDX");
    az::Archive archive;
    std::string problem;
    ASSERT_TRUE(az::openArchive((root / "MANY.ZIP").string(), archive, problem));
    std::string data;
    EXPECT_TRUE(readAll(archive, read.entries.back(), az::DataMode::decoded, data, problem)) << problem;
    // The last entry is number 65536, and 65536 % 26 is 16, which makes its letter 'A' + 16, or
    // 'Q'.
    EXPECT_EQ(data, "Q");
    az::closeArchive(archive);
}

// Records far longer than the ordinary ones around them (a comment, an extra field of 64 KB each)
// are read whole, and the ordinary ones after them too.
TEST_F(ZipReaderTest, LongRecordsAmongShortOnesAreReadWhole)
{
    makeLibzipArchive(root / "LONG.ZIP", packetFiles);
    int error = 0;
    // Opened without ZIP_TRUNCATE, so the entries stay and zip_close writes the archive again with
    // the long fields added.
    zip_t* archive = zip_open((root / "LONG.ZIP").c_str(), 0, &error);
    ASSERT_NE(archive, nullptr) << error;
    // 65535 is the longest comment that the record's 16-bit length can hold.
    const std::string comment(65535, 'c');
    const std::string field(65000, 'x');
    ASSERT_EQ(zip_file_set_comment(archive, 1, comment.data(), 65535, 0), 0);
    ASSERT_EQ(zip_file_set_comment(archive, 3, comment.data(), 65535, 0), 0);
    // ZIP_FL_CENTRAL puts the field in the central record only, which is where the long read is
    // wanted.
    ASSERT_EQ(zip_file_extra_field_set(archive, 3, 0x6666, ZIP_EXTRA_FIELD_NEW,
                                       reinterpret_cast<const zip_uint8_t*>(field.data()), 65000, ZIP_FL_CENTRAL),
              0);
    ASSERT_EQ(zip_close(archive), 0);

    expectSameAsLibzip(root / "LONG.ZIP");
    const Walk read = walk(root / "LONG.ZIP", false);
    ASSERT_EQ(read.entries.size(), packetFiles.size());
    EXPECT_EQ(read.entries[1].comment, comment);
    EXPECT_EQ(read.entries[3].comment, comment);
    // The 65000 bytes plus the field's own header, two bytes of id and two of length.
    EXPECT_EQ(read.entries[3].extra.size(), 65004u);
    // The short record right after the longest one must carry nothing over from it.
    EXPECT_EQ(read.entries[4].comment, "");
}

// Names of every byte and of UTF-8 sequences whole and cut, stored raw: the text of each is
// the one libzip gives.
TEST_F(ZipReaderTest, EntryNamesReadAsLibzipReadsThem)
{
    std::vector<Source> sources;
    // Starts at 1 because the name is handed on as a C string, which a NUL would end. With an 'X'
    // after it, no byte from 0x80 up forms whole UTF-8. The byte also keeps the names distinct, as
    // libzip refuses a second entry of the same name.
    for (int c = 1; c < 256; ++c) {
        if (c != '/' && c != '\\')
            sources.push_back({std::string("N") + static_cast<char>(c) + "X", ""});
    }
    // "cut\xC3" stops inside a sequence, "\xE2\x82X" has one broken by a letter, and
    // "\x81\x82\x83" is continuation bytes with no lead byte.
    for (const std::string name : {"caf\xC3\xA9", "cut\xC3", "\xE2\x82\xAC sign", "\xE2\x82X", "\xF0\x9F\x98\x80",
                                   "\tTAB\r\n", "\x81\x82\x83"})
        sources.push_back({name, ""});
    makeLibzipArchive(root / "NAMES.ZIP", sources);

    expectSameAsLibzip(root / "NAMES.ZIP");
}

// An archive damaged in one way each: the reader names the problem at the step where it shows.
TEST_F(ZipReaderTest, DamagedArchivesAreRefusedWithTheirProblem)
{
    makeLibzipArchive(root / "GOOD.ZIP", {{"MESSAGES.DAT", sampleData(50000, false)}, {"CONTROL.DAT", "BOARD\r\n", true}});
    const std::string good = bytesOf(root / "GOOD.ZIP");
    // The last such signature is the end record's. The archive has no comment, so that record is
    // the file's final 22 bytes, as the case that cuts them off needs.
    const std::size_t end = good.rfind("PK\x05\x06");
    const std::size_t directory = zipbytes::little(good, end + 16, 4);
    // Makes a damage out of a change to the named entry's records, given the offsets of its
    // central record and its local header. `name` and `change` are captured by value because the
    // returned function outlives this call.
    const auto onRecords = [](const std::string& name, std::function<void(std::string&, std::size_t, std::size_t)> change) {
        return [name, change](std::string& bytes) {
            zipbytes::forEachRecord(bytes, name, [&](std::size_t central, std::size_t local) {
                change(bytes, central, local);
            });
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string problem;
    };
    // In the end record, offset 4 is the disk number, 8 and 10 the entry counts, 12 the
    // directory's size and 16 its offset. A size of end - directory + 1 is one byte more than the
    // room there is. Problems count entries from 1: MESSAGES.DAT is entry 1, CONTROL.DAT entry 2.
    const std::vector<Case> cases = {
        {"no bytes", [](std::string& b) { b.clear(); }, "open: not a zip archive"},
        {"no end record", [](std::string& b) { b.resize(b.size() - 22); }, "open: not a zip archive"},
        {"directory past the end record",
         [&](std::string& b) { zipbytes::putLittle(b, end + 12, static_cast<std::uint32_t>(end - directory + 1)); },
         "open: its central directory lies outside the file"},
        {"more entries than the directory holds",
         [&](std::string& b) {
             // The count for this disk and the total are changed together so that they still
             // agree. Nine records need at least 9 * 46 = 414 bytes.
             b[end + 8] = 9;
             b[end + 10] = 9;
         },
         "open: its central directory is too short for its 9 entries"},
        {"fewer entries than the directory holds",
         [&](std::string& b) {
             b[end + 8] = 1;
             b[end + 10] = 1;
         },
         "directory: its central directory holds more than its 1 entries"},
        {"a second disk", [&](std::string& b) { b[end + 4] = 1; }, "open: it spans more than one disk"},
        {"zip64 end record missing", [&](std::string& b) { zipbytes::putLittle(b, end + 16, 0xFFFFFFFF); },
         "open: its zip64 end record is missing"},
        {"a record's signature", [&](std::string& b) { b[directory + 1] = 'X'; },
         "directory: entry 1: no central record where one should be"},
        {"a name running past the directory",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 28] = 40; }),
         "directory: entry 2: its central record runs past the directory's end"},
        {"an extra field running past its record",
         onRecords("CONTROL.DAT",
                   [](std::string& b, std::size_t central, std::size_t) {
                       // The name's last four bytes read as a field id and a length beyond the record.
                       b[central + 28] = 7;
                       // 7 + 4 makes up the 11 bytes of CONTROL.DAT, so the record ends where it
                       // did. The field is then ".DAT", whose "AT" read as a length is 0x5441, or
                       // 21569.
                       b[central + 30] = 4;
                   }),
         "directory: entry 2: its extra field runs past its record"},
        {"name flagged UTF-8 that is not",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) {
             // The flags begin at offset 8, so 0x08 in their second byte is bit 11, the UTF-8
             // flag.
             b[central + 9] |= 0x08;
             // The name starts after the record's 46 fixed bytes, and 0xC0 occurs in no valid
             // UTF-8.
             b[central + 46] = '\xC0';
         }),
         "directory: entry 2: its name is marked as UTF-8 but is not"},
        {"local header moved",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t, std::size_t local) { b[local] = 'X'; }),
         "data: no local header where its central record says"},
        {"local header of another method",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t, std::size_t local) { b[local + 8] = 8; }),
         "data: its local header and its central record disagree"},
        {"local header past the file",
         onRecords("CONTROL.DAT",
                   [](std::string& b, std::size_t central, std::size_t) { zipbytes::putLittle(b, central + 42, 0x7FFFFFF0); }),
         "data: its local header lies outside the file"},
        {"data past the file",
         onRecords("CONTROL.DAT",
                   [](std::string& b, std::size_t central, std::size_t) { zipbytes::putLittle(b, central + 20, 0x7FFFFFF0); }),
         "data: its data lies outside the file"},
        {"encrypted",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 8] |= 1; }),
         "data: it is encrypted"},
        {"another method",
         onRecords("CONTROL.DAT",
                   [](std::string& b, std::size_t central, std::size_t local) { b[central + 10] = b[local + 8] = 12; }),
         "data: its compression method 12 is not supported"},
        {"CRC", onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 16] ^= 1; }),
         "data: its data does not match its CRC"},
        {"stored size larger",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 24] += 1; }),
         "data: its data is shorter than its size"},
        {"inflated size smaller",
         onRecords("MESSAGES.DAT", [](std::string& b, std::size_t central, std::size_t) {
             // The stream still inflates to 50000 bytes, far beyond the 10 now recorded.
             zipbytes::putLittle(b, central + 24, 10);
         }),
         "data: its data is longer than its size"},
        {"deflate stream cut",
         onRecords("MESSAGES.DAT", [](std::string& b, std::size_t central, std::size_t) {
             // Offset 20 is the compressed size: the decoder gets the first 20 bytes of a stream
             // that needs more.
             zipbytes::putLittle(b, central + 20, 20);
         }),
         "data: its compressed data ends early"},
        {"deflate stream damaged",
         onRecords("MESSAGES.DAT", [](std::string& b, std::size_t, std::size_t local) {
             // The first block's header: the last block, of the type no stream may use.
             b[local + 30 + zipbytes::little(b, local + 26, 2) + zipbytes::little(b, local + 28, 2)] = 7;
         }),
         "data: its compressed data is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so `end` and `directory`, measured on the good archive,
        // hold for all of them.
        std::string bytes = good;
        c.damage(bytes);
        putBytes(root / "BAD.ZIP", bytes);
        EXPECT_EQ(walk(root / "BAD.ZIP").problem, c.problem);
    }
    EXPECT_EQ(walk(root / "NONE.ZIP").problem, "open: No such file or directory");
}

// Each entry's local header and data, and the directory, in a range of their own; an entry whose
// local header cannot be read has none and is left to fail on its own.
TEST_F(ZipReaderTest, EntriesThatShareBytesAreFound)
{
    makeLibzipArchive(root / "GOOD.ZIP", {{"MESSAGES.DAT", sampleData(5000, false)}, {"CONTROL.DAT", "BOARD\r\n", true},
                                          {"DOOR.ID", "DOOR\r\n", true}});
    const std::string good = bytesOf(root / "GOOD.ZIP");
    struct Case {
        const char* what;
        // Tells whether the change was made, so that a case cannot pass on an archive left as it
        // was.
        std::function<bool(std::string&)> change;
        std::string problem;
    };
    const auto onRecord = [](const std::string& name, std::function<void(std::string&, std::size_t, std::size_t)> change) {
        return [name, change](std::string& bytes) {
            return zipbytes::forEachRecord(bytes, name, [&](std::size_t central, std::size_t local) {
                change(bytes, central, local);
            });
        };
    };
    // The entries lie back to back, so one byte more is enough: CONTROL.DAT's 7 bytes counted as 8
    // reach DOOR.ID's local header, and DOOR.ID, the last entry, reaches the directory in the same
    // way.
    const std::vector<Case> cases = {
        {"as made", [](std::string&) { return true; }, ""},
        {"a record given three times", [](std::string& b) { return zipbytes::repeatRecord(b, "CONTROL.DAT", 3); },
         "entry 2 and entry 3 overlap"},
        {"a stored size reaching into the next entry",
         onRecord("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 20] += 1; }),
         "entry 2 and entry 3 overlap"},
        {"data reaching into the directory",
         onRecord("DOOR.ID", [](std::string& b, std::size_t central, std::size_t) { b[central + 20] += 1; }),
         "entry 3 and the central directory overlap"},
        {"a record pointing at an earlier entry's local header",
         onRecord("DOOR.ID", [&](std::string& b, std::size_t central, std::size_t) {
             // Offset 42 holds the local header's position, and 0 is where MESSAGES.DAT, the first
             // entry, has its own.
             zipbytes::putLittle(b, central + 42, 0);
         }),
         "entry 1 and entry 3 overlap"},
        {"a local header that is not there",
         onRecord("DOOR.ID", [](std::string& b, std::size_t central, std::size_t) {
             // Position 7 lies inside the first local header, where no signature begins, so the
             // entry gets no range and the check passes.
             zipbytes::putLittle(b, central + 42, 7);
         }),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        ASSERT_TRUE(c.change(bytes));
        putBytes(root / "BAD.ZIP", bytes);
        az::Archive archive;
        std::string problem;
        // None of these changes shows on opening; finding them is left to checkSeparateEntries.
        ASSERT_TRUE(az::openArchive((root / "BAD.ZIP").string(), archive, problem)) << problem;
        EXPECT_EQ(az::checkSeparateEntries(archive, problem), c.problem.empty());
        // Also holds the check to leaving `problem` empty when it passes.
        EXPECT_EQ(problem, c.problem);
        az::closeArchive(archive);
    }
}

// Records in another order than their entries' data lie in: apart, they pass.
TEST_F(ZipReaderTest, EntriesListedOutOfOrderPassWhenApart)
{
    makeLibzipArchive(root / "ORDER.ZIP", {{"A.DAT", "first"}, {"B.DAT", "second"}, {"C.DAT", "third"}});
    std::string bytes = bytesOf(root / "ORDER.ZIP");
    const std::size_t a = bytes.find("PK\x01\x02");
    // A central record is 46 fixed bytes plus the name, extra field and comment, whose lengths
    // stand at offsets 28, 30 and 32.
    const std::size_t length = 46 + zipbytes::little(bytes, a + 28, 2) + zipbytes::little(bytes, a + 30, 2)
                               + zipbytes::little(bytes, a + 32, 2);
    // Right only while the three records are equally long, which the equally long names are for;
    // the next line checks it.
    const std::size_t c = a + 2 * length;
    ASSERT_EQ(bytes.compare(c + 46, 5, "C.DAT"), 0);
    // Copied first, as the next step overwrites it. Swapping equal lengths leaves the directory's
    // size and place as the end record gives them, and each record keeps the offset of its own
    // local header.
    const std::string first = bytes.substr(a, length);
    bytes.replace(a, length, bytes.substr(c, length));
    bytes.replace(c, length, first);
    putBytes(root / "ORDER.ZIP", bytes);
    az::Archive archive;
    std::string problem;
    ASSERT_TRUE(az::openArchive((root / "ORDER.ZIP").string(), archive, problem)) << problem;

    EXPECT_TRUE(az::checkSeparateEntries(archive, problem)) << problem;

    az::closeArchive(archive);
    const Walk read = walk(root / "ORDER.ZIP");
    EXPECT_EQ(read.problem, "");
    // The reader follows the directory's order, not the order in which the data lies.
    EXPECT_EQ(read.data, (std::vector<std::string>{"third", "second", "first"}));
}

// Bytes before the zip's own start (a self-extracting archive's program), its offsets counting
// from that start, plain and with zip64 records: read as if the bytes were not there.
TEST_F(ZipReaderTest, ArchiveBehindAProgramReadsAsWithout)
{
    for (const std::string options : {"", "-fz"}) {
        SCOPED_TRACE("zip " + options);
        fs::remove(root / "A.ZIP");
        infoZip(options, packetFiles);
        const Walk plain = walk(root / "A.ZIP");
        ASSERT_EQ(plain.problem, "");
        // A.ZIP is appended unchanged, so each offset in it is now too small by the length of what
        // stands before it.
        putBytes(root / "SFX.EXE", "MZ" + sampleData(3000, true) + bytesOf(root / "A.ZIP"));

        const Walk shifted = walk(root / "SFX.EXE");

        EXPECT_EQ(shifted.problem, "");
        EXPECT_EQ(shifted.data, plain.data);
        az::Archive archive;
        std::string problem;
        ASSERT_TRUE(az::openArchive((root / "SFX.EXE").string(), archive, problem));
        // Two bytes of "MZ" and 3000 of sample data.
        EXPECT_EQ(archive.prefix, 3002u);
        EXPECT_TRUE(az::checkSeparateEntries(archive, problem)) << problem;
        az::closeArchive(archive);
    }
}

// Only the UTF-8 flag makes a name UTF-8: stored bytes that happen to read as UTF-8 are code
// page 437's, as a DOS packer wrote them.
TEST_F(ZipReaderTest, NameIsUtf8OnlyWhenFlagged)
{
    az::Entry entry;
    entry.name = "\xC3\x84Q.TXT";
    // In code page 437 0xC3 is a box-drawing character and 0x84 is a small a with diaeresis; read
    // as UTF-8 the pair is one capital A with diaeresis, as the flagged case below expects.
    EXPECT_EQ(az::entryText(entry), "\u251C\u00E4Q.TXT");
    entry.flags = az::flagUtf8Name;
    EXPECT_EQ(az::entryText(entry), "\u00C4Q.TXT");
    entry.flags = 0;
    entry.name = "\x8E\x81\x94Q.TXT";
    EXPECT_EQ(az::entryText(entry), "\u00C4\u00FC\u00F6Q.TXT");
}

// A decoded read gives at most one byte past the size, however much the data inflates to.
TEST_F(ZipReaderTest, DecodedReadStopsOneBytePastTheSize)
{
    makeLibzipArchive(root / "BOMB.ZIP", {{"MESSAGES.DAT", std::string(1 << 22, 'M')}});
    std::string bytes = bytesOf(root / "BOMB.ZIP");
    // The data is 1 << 22, or 4194304, bytes long, while the records now say 1000.
    ASSERT_TRUE(zipbytes::understateSize(bytes, "MESSAGES.DAT", 1000));
    putBytes(root / "BOMB.ZIP", bytes);
    const Walk read = walk(root / "BOMB.ZIP", false);
    ASSERT_EQ(read.entries.size(), 1u);

    az::Archive archive;
    std::string problem;
    ASSERT_TRUE(az::openArchive((root / "BOMB.ZIP").string(), archive, problem));
    std::string data;
    // A piece of 65536 bytes has room for far more than the size, so it is the reader and not the
    // buffer that sets the limit.
    EXPECT_FALSE(readAll(archive, read.entries[0], az::DataMode::decoded, data, problem, 1 << 16));
    EXPECT_EQ(problem, "its data is longer than its size");
    // The 1000 bytes of the recorded size and the one beyond it that shows the data to be longer.
    EXPECT_EQ(data.size(), 1001u);
    az::closeArchive(archive);
}

} // namespace
