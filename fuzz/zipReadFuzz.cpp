// fuzz/zipReadFuzz.cpp
// Fuzz target: any bytes as a zip archive held in memory, read by the archivers' zip reader.
//
// The end record is found, the directory walked, the entries' ranges checked apart, and every
// entry's data read raw and decoded. A decoded read that succeeds gave exactly the entry's size
// and matched its CRC; a failing one never gave more than one byte past the size. A raw read
// gives exactly the stored size. Every name comes out as UTF-8 without a NUL byte.
#include "archivers/zipReader.h"
#include "fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using fuzz::require;
namespace zip = archivers::zip;

// A few bytes of input can claim gigabytes of output; beyond this much an input's data is left
// unread, which keeps the runs quick without hiding a fault in the first bytes.
constexpr std::uint64_t outputBudget = 8u << 20;

void readData(zip::Archive& archive, const zip::Entry& entry, zip::DataMode mode, std::uint64_t& budget)
{
    zip::EntryData data;
    std::string problem;
    if (!zip::openEntryData(archive, entry, mode, data, problem)) {
        require(!problem.empty(), "an entry's data failed to open without a problem");
        zip::closeEntryData(data);
        return;
    }
    std::vector<unsigned char> buffer(4096);
    std::uint64_t total = 0;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::size_t got = 1;
    bool ok = true;
    while (ok && got > 0 && budget > 0) {
        ok = zip::readEntryData(archive, data, buffer.data(), buffer.size(), got, problem);
        require(got <= buffer.size(), "a read gave more than it was asked");
        total += got;
        budget -= std::min<std::uint64_t>(budget, got);
        crc = static_cast<std::uint32_t>(crc32(crc, buffer.data(), static_cast<uInt>(got)));
    }
    zip::closeEntryData(data);
    if (budget == 0 && got > 0)
        return;
    if (mode == zip::DataMode::raw) {
        if (ok)
            require(total == entry.compressedSize, "a raw read gave other than the stored size");
        return;
    }
    require(total <= entry.size || total - entry.size == 1, "a decoded read gave more than one byte past the size");
    if (ok) {
        require(total == entry.size, "a decoded read that succeeded gave other than the size");
        require(crc == entry.crc, "a decoded read that succeeded does not match the CRC");
    } else {
        require(!problem.empty(), "a read failed without a problem");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    zip::Archive archive;
    std::string problem;
    if (!zip::openArchiveInMemory(bytes, size, archive, problem)) {
        require(!problem.empty(), "an archive refused without a problem");
        return 0;
    }
    require(archive.directoryOffset <= size && archive.directorySize <= size - archive.directoryOffset,
            "the directory lies outside the archive");
    std::string rangesProblem;
    const bool separate = zip::checkSeparateEntries(archive, rangesProblem);
    require(separate == rangesProblem.empty(), "the ranges' check and its problem disagree");

    std::vector<zip::Entry> entries;
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    while (zip::nextEntry(archive, cursor, entry, problem)) {
        const std::string text = zip::entryText(entry);
        require(text.find('\0') == std::string::npos, "a name came out with a NUL byte");
        require(zip::guessEncoding(text) != zip::NameEncoding::cp437, "a name came out as no UTF-8");
        entries.push_back(entry);
    }
    require(entries.size() <= archive.entryCount, "the walk gave more entries than the end record counts");
    require(!problem.empty() || entries.size() == archive.entryCount, "the walk ended early without a problem");
    require(problem.empty() || !separate, "the ranges passed over a directory that does not walk");

    std::uint64_t budget = outputBudget;
    for (const zip::Entry& each : entries) {
        readData(archive, each, zip::DataMode::raw, budget);
        readData(archive, each, zip::DataMode::decoded, budget);
    }
    zip::closeArchive(archive);
    return 0;
}
