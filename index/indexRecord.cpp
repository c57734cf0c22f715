// index/indexRecord.cpp
// MSBIN block numbers, index file names and index records gathered and appended to their files in bulk.
#include "index/indexRecord.h"

#include "index/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace ndx {

namespace {

constexpr std::uint8_t msbinBias = 129;
// The slot of PERSONAL.NDX among the files, behind every conference's.
constexpr std::uint32_t personalFile = 65536;

// Writes the index file's name behind what `text` holds, cut at its capacity as any text is:
// written in place, since this runs for every index file.
void appendIndexFileName(text::ScratchText& text, std::uint16_t conference, bool personal)
{
    char name[12];
    std::uint8_t length = 0;
    if (personal) {
        std::char_traits<char>::copy(name, "PERSONAL.NDX", 12);
        length = 12;
    } else {
        const std::uint8_t width = conference > 9999 ? 5 : conference > 999 ? 4 : 3;
        std::uint16_t rest = conference;
        for (std::uint8_t i = width; i > 0; --i) {
            name[i - 1] = static_cast<char>('0' + rest % 10);
            rest = static_cast<std::uint16_t>(rest / 10);
        }
        std::char_traits<char>::copy(name + width, ".NDX", 4);
        length = static_cast<std::uint8_t>(width + 4);
    }
    const std::uint8_t room = static_cast<std::uint8_t>(text::scratchCapacity - text.length);
    const std::uint8_t taken = length < room ? length : room;
    std::char_traits<char>::copy(text.chars + text.length, name, taken);
    text.length = static_cast<std::uint8_t>(text.length + taken);
}

// Appends `count` records to one index file in `directory`, each step checked.
void appendRecords(const text::ScratchText& directory, std::uint16_t conference, bool personal,
                   const IndexRecord* records, std::uint16_t count)
{
    // The directory, a backslash and the name, as one text of at most 255 characters.
    text::ScratchText path;
    path.assign(directory.chars, directory.length);
    if (path.length < text::scratchCapacity)
        path.chars[path.length++] = '\\';
    appendIndexFileName(path, conference, personal);
    platform::RecordFile file;
    // Opening the file is what tells whether an entry of that name exists, without a directory
    // search: only "file not found" leads to the create, and every other failure is the one the
    // open of an existing entry meets. A failure left pending by an earlier operation stays for
    // the check, as it would stay behind a successful open or create.
    const std::uint16_t pending = platform::takeIoStatus();
    platform::openRecordFile(file, path, indexRecordSize);
    std::uint16_t opened = platform::takeIoStatus();
    if (opened == platform::errorFileNotFound) {
        platform::createRecordFile(file, path, indexRecordSize);
        opened = platform::takeIoStatus();
    }
    platform::ioStatus = opened != 0 ? opened : pending;
    platform::checkIoStatus(site::indexOpen);

    // Behind the last whole record, so an incomplete one left by an earlier failure is overwritten.
    const std::int32_t whole = platform::recordFileSize(file);
    platform::checkIoStatus(site::indexSize);
    platform::seekRecord(file, whole);
    platform::checkIoStatus(site::indexSeek);

    // Laid end to end; no more are gathered than one write moves.
    static_assert(sizeof(IndexRecord) == indexRecordSize && gatheredRecordsMost <= 65535);
    platform::writeRecords(file, records, count);
    platform::checkIoStatus(site::indexWrite);

    platform::closeRecordFile(file);
    platform::checkIoStatus(site::indexClose);
}

} // namespace

std::array<unsigned char, 4> encodeMsbin(std::int32_t value)
{
    if (value == 0)
        return {0, 0, 0, 0};
    // Unsigned negation, so that the most negative number has its magnitude 2^31.
    const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                              : static_cast<std::uint32_t>(value);
    const int top = std::bit_width(magnitude) - 1;
    std::uint32_t fraction = magnitude - (std::uint32_t{1} << top);
    if (top <= 23)
        fraction <<= 23 - top;
    else
        fraction >>= top - 23; // cut, never rounded
    const unsigned char sign = value < 0 ? 0x80 : 0x00;
    return {static_cast<unsigned char>(fraction & 0xFF), static_cast<unsigned char>((fraction >> 8) & 0xFF),
            static_cast<unsigned char>(((fraction >> 16) & 0x7F) | sign),
            static_cast<unsigned char>(msbinBias + top)};
}

text::ScratchText indexFileName(std::uint16_t conference, bool personal)
{
    text::ScratchText name;
    appendIndexFileName(name, conference, personal);
    return name;
}

void startIndexRecords(IndexRecords& records, const text::ScratchText& directory)
{
    records.directory = directory;
    // Asked once, whole, and kept for the next scan: no copies while they grow.
    if (records.counts.empty()) {
        records.counts.resize(std::size_t{personalFile} + 1);
        records.records.reserve(gatheredRecordsMost);
        records.files.reserve(gatheredRecordsMost);
        records.grouped.reserve(gatheredRecordsMost);
    }
    for (const std::uint32_t file : records.files)
        records.counts[file] = 0;
    records.files.clear();
    records.records.clear();
}

void gatherIndexRecord(IndexRecords& records, std::uint16_t conference, std::int32_t blockIndex, bool personal)
{
    records.records.push_back(GatheredRecord{blockIndex, conference, personal});
    const std::uint32_t file = personal ? personalFile : conference;
    if (records.counts[file]++ == 0)
        records.files.push_back(file);
    if (records.records.size() >= std::min(records.writeAt, gatheredRecordsMost) || platform::ioStatus != 0)
        writeIndexRecords(records);
}

void writeIndexRecords(IndexRecords& records)
{
    // Each file's records in one run, in the order of the files' first records: counts become
    // where each file's run ends once every record is in place.
    std::uint32_t end = 0;
    for (const std::uint32_t file : records.files) {
        const std::uint32_t count = records.counts[file];
        records.counts[file] = end;
        end += count;
    }
    records.grouped.resize(records.records.size());
    for (const GatheredRecord& gathered : records.records) {
        IndexRecord& record = records.grouped[records.counts[gathered.personal ? personalFile : gathered.conference]++];
        const std::array<unsigned char, 4> number = encodeMsbin(gathered.blockIndex + 1);
        for (std::size_t i = 0; i < number.size(); ++i)
            record.bytes[i] = number[i];
        record.bytes[4] = static_cast<unsigned char>(gathered.conference & 0xFF);
    }
    std::uint32_t from = 0;
    for (const std::uint32_t file : records.files) {
        const std::uint32_t to = records.counts[file];
        const bool personal = file == personalFile;
        appendRecords(records.directory, static_cast<std::uint16_t>(personal ? 0 : file), personal,
                      records.grouped.data() + from, static_cast<std::uint16_t>(to - from));
        records.counts[file] = 0;
        from = to;
    }
    records.files.clear();
    records.records.clear();
}

} // namespace ndx
