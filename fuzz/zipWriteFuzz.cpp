// fuzz/zipWriteFuzz.cpp
// Fuzz target: the archivers' zip writer, checked by reading back what it wrote.
//
// An input whose first byte is even describes entries (names of any bytes, data that may repeat
// past the writer's buffers): they are written, read back and compared, and then a selection of
// them is copied into a second archive, as pkzip.exe keeps an old archive's entries, and compared
// with the first. An odd first byte makes the rest an old archive of any bytes: every entry that
// its directory lists is copied, and the copy must list the same entries with the same stored data.
#include "archivers/zipReader.h"
#include "archivers/zipWriter.h"
#include "fuzz/fuzzSupport.h"
#include "platform/hostFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

using fuzz::require;
namespace fs = fuzz::fs;
namespace zip = archivers::zip;

fs::path scratch;

struct Input {
    const std::uint8_t* next;
    std::size_t left;
    std::uint8_t byte() { return left > 0 ? (--left, *next++) : 0; }
    std::string bytes(std::size_t count)
    {
        count = std::min(count, left);
        std::string taken(reinterpret_cast<const char*>(next), count);
        next += count;
        left -= count;
        return taken;
    }
};

struct Written {
    std::string name;
    std::string data;
};

// A new, empty archive file at `path` for the writer.
platform::HostFile createArchive(const fs::path& path)
{
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    require(handle >= 0, "cannot make a scratch archive");
    return platform::HostFile{handle};
}

bool finish(archivers::ZipWriter& writer, bool ok)
{
    ok = ok && archivers::finishZip(writer);
    require(ok || !writer.problem.empty(), "the writer failed without a problem");
    archivers::endZipWriter(writer);
    platform::closeHostFile(writer.file);
    return ok;
}

std::vector<zip::Entry> entriesOf(zip::Archive& archive, std::string& problem)
{
    std::vector<zip::Entry> entries;
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    while (zip::nextEntry(archive, cursor, entry, problem))
        entries.push_back(entry);
    return entries;
}

// The entry's data, raw or decoded; false when the reader refuses it.
bool dataOf(zip::Archive& archive, const zip::Entry& entry, zip::DataMode mode, std::string& bytes)
{
    zip::EntryData data;
    std::string problem;
    bytes.clear();
    bool ok = zip::openEntryData(archive, entry, mode, data, problem);
    char buffer[65536];
    for (std::size_t got = 1; ok && got > 0;) {
        ok = zip::readEntryData(archive, data, buffer, sizeof buffer, got, problem);
        bytes.append(buffer, got);
    }
    zip::closeEntryData(data);
    return ok;
}

// The fields a copy keeps of its entry; the offset and the extra field are written anew.
void requireSameEntry(const zip::Entry& copy, const zip::Entry& original)
{
    require(copy.name == original.name, "a copy changed an entry's name");
    require(copy.flags == original.flags && copy.method == original.method, "a copy changed an entry's flags or method");
    require(copy.dosTime == original.dosTime && copy.dosDate == original.dosDate, "a copy changed an entry's time");
    require(copy.crc == original.crc && copy.size == original.size && copy.compressedSize == original.compressedSize,
            "a copy changed an entry's CRC or sizes");
    require(copy.externalAttributes == original.externalAttributes && copy.comment == original.comment,
            "a copy changed an entry's attributes or comment");
}

// The local header's extra field when its fields add up and none is a zip64 one, which a copy
// keeps as it is; else nothing, and the copy may write it otherwise.
bool plainLocalExtra(zip::Archive& archive, const zip::Entry& entry, std::string& extra)
{
    unsigned char header[zip::localHeaderSize];
    std::size_t got = 0;
    const std::uint64_t at = archive.prefix + entry.localHeaderOffset;
    if (platform::readHostFileAt(archive.file, at, header, sizeof header, got) != 0 || got != sizeof header
        || zip::get32(header) != zip::localHeaderSignature)
        return false;
    extra.resize(zip::get16(header + 28));
    if (platform::readHostFileAt(archive.file, at + sizeof header + zip::get16(header + 26), extra.data(), extra.size(),
                                 got)
            != 0
        || got != extra.size())
        return false;
    std::size_t field = 0;
    while (field + 4 <= extra.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data() + field);
        if (zip::get16(bytes) == zip::zip64ExtraId)
            return false;
        field += 4 + zip::get16(bytes + 2);
    }
    return field == extra.size() && extra.size() <= 0xFFFF - 4 - 24;
}

// Copies the listed entries of `from` into a new archive and checks the copy against them.
void copyAndCompare(zip::Archive& from, const std::vector<zip::Entry>& chosen, bool mustSucceed)
{
    const fs::path copyPath = scratch / "COPY.ZIP";
    archivers::ZipWriter writer;
    bool ok = archivers::startZip(writer, createArchive(copyPath), copyPath.string(), 0);
    for (const zip::Entry& entry : chosen)
        ok = ok && archivers::copyEntry(writer, from, entry);
    ok = finish(writer, ok);
    require(ok || !mustSucceed, "copying entries the writer wrote itself failed");
    if (!ok)
        return;
    zip::Archive copy;
    std::string problem;
    require(zip::openArchive(copyPath.string(), copy, problem), "the copy does not open");
    const std::vector<zip::Entry> copied = entriesOf(copy, problem);
    require(problem.empty() && copied.size() == chosen.size(), "the copy does not list the entries copied");
    require(zip::checkSeparateEntries(copy, problem), "the copy's entries overlap");
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        requireSameEntry(copied[i], chosen[i]);
        std::string original;
        std::string stored;
        require(dataOf(from, chosen[i], zip::DataMode::raw, original), "an entry copied cannot be read again");
        require(dataOf(copy, copied[i], zip::DataMode::raw, stored) && stored == original,
                "a copy's stored data differs");
        std::string extra;
        std::string copiedExtra;
        if (plainLocalExtra(from, chosen[i], extra) && chosen[i].size < zip::zip64Value
            && chosen[i].compressedSize < zip::zip64Value)
            require(plainLocalExtra(copy, copied[i], copiedExtra) && copiedExtra == extra,
                    "a copy lost its local extra field");
        if (mustSucceed) {
            std::string decoded;
            require(dataOf(copy, copied[i], zip::DataMode::decoded, decoded), "a copy's data does not decode");
        }
    }
    zip::closeArchive(copy);
}

void writeEntries(Input& input)
{
    std::vector<Written> written;
    while (input.left > 0 && written.size() < 12) {
        const std::uint8_t shape = input.byte();
        Written entry;
        entry.name = input.bytes(1 + input.byte() % 48);
        const std::size_t length = input.byte() | (static_cast<std::size_t>(input.byte() & 0x3F) << 8);
        const std::string piece = input.bytes(length);
        // Repeated data crosses the writer's read and write buffers and its deflate window.
        const std::size_t repeats = (shape & 1) != 0 ? 1 + static_cast<std::size_t>(input.byte()) * 4 : 1;
        for (std::size_t r = 0; r < repeats && entry.data.size() < (600u << 10); ++r)
            entry.data += piece;
        written.push_back(entry);
    }
    const fs::path archivePath = scratch / "FIRST.ZIP";
    archivers::ZipWriter writer;
    bool ok = archivers::startZip(writer, createArchive(archivePath), archivePath.string(), 0);
    for (std::size_t i = 0; ok && i < written.size(); ++i) {
        const fs::path source = scratch / ("S" + std::to_string(i));
        fuzz::writeFile(source, written[i].data.data(), written[i].data.size());
        ok = archivers::addFile(writer, source.string(), written[i].name);
    }
    require(finish(writer, ok), "writing files failed");

    zip::Archive archive;
    std::string problem;
    require(zip::openArchive(archivePath.string(), archive, problem), "the archive written does not open");
    const std::vector<zip::Entry> entries = entriesOf(archive, problem);
    require(problem.empty() && entries.size() == written.size(), "the archive does not list the files written");
    require(zip::checkSeparateEntries(archive, problem), "the entries written overlap");
    for (std::size_t i = 0; i < written.size(); ++i) {
        const zip::Entry& entry = entries[i];
        require(entry.name == written[i].name, "an entry's name differs from the one given");
        require(entry.size == written[i].data.size() && entry.method == zip::methodDeflated,
                "an entry's size or method is not what was written");
        require(((entry.flags & zip::flagUtf8Name) != 0) == (zip::guessEncoding(entry.name) == zip::NameEncoding::utf8),
                "an entry's UTF-8 flag does not follow its name");
        std::string data;
        require(dataOf(archive, entry, zip::DataMode::decoded, data) && data == written[i].data,
                "an entry's data reads back other than written");
    }
    const std::uint8_t keep = input.byte();
    std::vector<zip::Entry> chosen;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if ((keep >> (i % 8) & 1) != 0)
            chosen.push_back(entries[i]);
    copyAndCompare(archive, chosen, true);
    zip::closeArchive(archive);
}

void copyOldArchive(Input& input)
{
    const fs::path oldPath = scratch / "OLD.ZIP";
    const std::string bytes = input.bytes(input.left);
    fuzz::writeFile(oldPath, bytes.data(), bytes.size());
    zip::Archive old;
    std::string problem;
    if (!zip::openArchive(oldPath.string(), old, problem))
        return;
    const std::vector<zip::Entry> entries = entriesOf(old, problem);
    if (problem.empty() && entries.size() <= 64)
        copyAndCompare(old, entries, false);
    zip::closeArchive(old);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch = fuzz::makeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Input input{bytes, size};
    if ((input.byte() & 1) == 0)
        writeEntries(input);
    else
        copyOldArchive(input);
    fuzz::emptyDirectory(scratch);
    return 0;
}
