// archivers/zipWriter.cpp
// A zip archive written front to back: each entry deflated as its file is read, the central directory last.
#include "archivers/zipWriter.h"

#include "platform/interrupts.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <zlib.h>

namespace archivers {

namespace {

using platform::HostError;

// Level 5 packs message text faster than zip -6 and stays within a few percent of its size
// (zlib's 9 takes nearly three times as long for a packet 1 to 2 percent smaller).
constexpr int deflateLevel = 5;
// zlib's default memLevel: on the merged files of ten real-text packets 7% faster than libzip's 9
// and 0.1% smaller.
constexpr int deflateMemLevel = 8;
// Level 5 with a chain of 28 matches tried rather than 32: on ten real-text packets' messages
// 4.6% faster for 0.18% more bytes, which pays for the cost of the chunks on one core.
constexpr int goodLength = 8;
constexpr int lazyLength = 16;
constexpr int niceLength = 32;
constexpr int chainLength = 28;
constexpr std::size_t inputSize = 64 * 1024;
constexpr std::size_t outputSize = 128 * 1024;
constexpr std::size_t zip64LocalExtraSize = 4 + 16;
// A large file's chunks: on ten real-text packets' messages 128 KiB chunks come out 0.07% larger
// than one stream (64 KiB 0.11%, 256 KiB 0.04%) at the same speed on one core.
constexpr std::size_t chunkSize = 128 * 1024;
constexpr std::size_t dictionarySize = 32 * 1024;
// Chunks read ahead a thread, so that no thread waits while the oldest chunk is written.
constexpr unsigned chunksPerThread = 2;

// zlib's reset takes the level's own lengths back.
bool resetDeflater(z_stream& z)
{
    return deflateReset(&z) == Z_OK && deflateTune(&z, goodLength, lazyLength, niceLength, chainLength) == Z_OK;
}

bool failWriting(ZipWriter& writer, HostError error)
{
    writer.problem = "cannot write " + writer.archiveName + ": " + platform::hostErrorText(error);
    return false;
}

bool checkInterrupt(ZipWriter& writer)
{
    if (platform::pendingInterrupt() == 0)
        return true;
    writer.interrupted = true;
    return false;
}

bool flush(ZipWriter& writer)
{
    if (writer.pending == 0)
        return true;
    const HostError error =
        platform::writeHostFileAt(writer.file, writer.offset - writer.pending, writer.output.data(), writer.pending);
    writer.pending = 0;
    return error == 0 || failWriting(writer, error);
}

bool put(ZipWriter& writer, const void* bytes, std::size_t count)
{
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const std::size_t room = std::min(count, writer.output.size() - writer.pending);
        std::memcpy(writer.output.data() + writer.pending, next, room);
        writer.pending += room;
        writer.offset += room;
        next += room;
        count -= room;
        if (writer.pending == writer.output.size() && !flush(writer))
            return false;
    }
    return true;
}

bool tooLarge(std::uint64_t value)
{
    return value >= zip::zip64Value;
}

bool hasDataDescriptor(const zip::Entry& entry)
{
    return (entry.flags & zip::flagDataDescriptor) != 0;
}

// The fields of an extra field but its zip64 one, which is written anew; nothing of one whose
// fields do not add up, or that would not fit beside a zip64 field.
std::string_view keptFields(std::string_view extra, std::string& kept)
{
    kept.clear();
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto* field = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::size_t length = zip::get16(field + 2);
        if (extra.size() - at - 4 < length) {
            kept.clear();
            break;
        }
        if (zip::get16(field) != zip::zip64ExtraId)
            kept.append(extra.substr(at, 4 + length));
        at += 4 + length;
    }
    if (kept.size() > 0xFFFF - 4 - 24)
        kept.clear();
    return kept;
}

// The local header; with `zip64` its sizes are in a zip64 extra field, after the `extra` fields
// kept. Under a data descriptor the CRC and sizes are 0 here, as they follow the data.
std::string localHeader(const zip::Entry& entry, bool zip64, std::string_view extra = {})
{
    const bool later = hasDataDescriptor(entry);
    std::string header;
    header.reserve(zip::localHeaderSize + entry.name.size() + extra.size() + zip64LocalExtraSize);
    zip::put32(header, zip::localHeaderSignature);
    zip::put16(header, zip64 ? std::max(entry.versionNeeded, zip::versionZip64) : entry.versionNeeded);
    zip::put16(header, entry.flags);
    zip::put16(header, entry.method);
    zip::put16(header, entry.dosTime);
    zip::put16(header, entry.dosDate);
    zip::put32(header, later ? 0 : entry.crc);
    zip::put32(header, zip64 ? zip::zip64Value : later ? 0 : static_cast<std::uint32_t>(entry.compressedSize));
    zip::put32(header, zip64 ? zip::zip64Value : later ? 0 : static_cast<std::uint32_t>(entry.size));
    zip::put16(header, static_cast<std::uint16_t>(entry.name.size()));
    zip::put16(header, static_cast<std::uint16_t>(extra.size() + (zip64 ? zip64LocalExtraSize : 0)));
    header += entry.name;
    header += extra;
    if (zip64) {
        zip::put16(header, zip::zip64ExtraId);
        zip::put16(header, 16);
        zip::put64(header, later ? 0 : entry.size);
        zip::put64(header, later ? 0 : entry.compressedSize);
    }
    return header;
}

// The entry's central record, appended to the directory, with the `kept` extra fields; a zip64
// extra field after them holds the values that do not fit their fields, in the format's order.
void recordEntry(ZipWriter& writer, const zip::Entry& entry, bool localZip64, std::string_view kept = {})
{
    const bool wideSize = tooLarge(entry.size);
    const bool wideCompressed = tooLarge(entry.compressedSize);
    const bool wideOffset = tooLarge(entry.localHeaderOffset);
    const std::uint16_t extra = static_cast<std::uint16_t>(8 * (wideSize + wideCompressed + wideOffset));
    const bool zip64 = localZip64 || extra > 0;
    const std::size_t extraSize = kept.size() + (extra > 0 ? 4 + extra : 0);
    std::string& out = writer.central;
    zip::put32(out, zip::centralHeaderSignature);
    zip::put16(out, entry.versionMadeBy);
    zip::put16(out, zip64 ? std::max(entry.versionNeeded, zip::versionZip64) : entry.versionNeeded);
    zip::put16(out, entry.flags);
    zip::put16(out, entry.method);
    zip::put16(out, entry.dosTime);
    zip::put16(out, entry.dosDate);
    zip::put32(out, entry.crc);
    zip::put32(out, wideCompressed ? zip::zip64Value : static_cast<std::uint32_t>(entry.compressedSize));
    zip::put32(out, wideSize ? zip::zip64Value : static_cast<std::uint32_t>(entry.size));
    zip::put16(out, static_cast<std::uint16_t>(entry.name.size()));
    zip::put16(out, static_cast<std::uint16_t>(extraSize));
    zip::put16(out, static_cast<std::uint16_t>(entry.comment.size()));
    zip::put16(out, 0);   // disk
    zip::put16(out, entry.internalAttributes);
    zip::put32(out, entry.externalAttributes);
    zip::put32(out, wideOffset ? zip::zip64Value : static_cast<std::uint32_t>(entry.localHeaderOffset));
    out += entry.name;
    out += kept;
    if (extra > 0) {
        zip::put16(out, zip::zip64ExtraId);
        zip::put16(out, extra);
        if (wideSize)
            zip::put64(out, entry.size);
        if (wideCompressed)
            zip::put64(out, entry.compressedSize);
        if (wideOffset)
            zip::put64(out, entry.localHeaderOffset);
    }
    out += entry.comment;
    ++writer.entries;
}

// The local header again, now with the CRC and sizes: in the buffer while it is wholly there,
// otherwise in the file.
bool rewriteLocalHeader(ZipWriter& writer, const zip::Entry& entry, bool zip64)
{
    const std::string header = localHeader(entry, zip64);
    const std::uint64_t buffered = writer.offset - writer.pending;
    if (entry.localHeaderOffset >= buffered) {
        std::memcpy(writer.output.data() + (entry.localHeaderOffset - buffered), header.data(), header.size());
        return true;
    }
    // Part of it may still be in the buffer, which would write the old bytes over the new.
    if (!flush(writer))
        return false;
    const HostError error = platform::writeHostFileAt(writer.file, entry.localHeaderOffset, header.data(), header.size());
    return error == 0 || failWriting(writer, error);
}

// DOS keeps local time in two 16-bit words, seconds halved, years 1980 to 2107.
void setDosTime(zip::Entry& entry, const platform::HostFileFacts& facts)
{
    if (facts.year < 1980) {
        entry.dosDate = (1 << 5) | 1;
        entry.dosTime = 0;
        return;
    }
    const int year = std::min(facts.year, 2107);
    entry.dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (facts.month << 5) | facts.day);
    entry.dosTime = static_cast<std::uint16_t>((facts.hour << 11) | (facts.minute << 5) | (facts.second / 2));
}

// Deflates the file's `size` bytes (fewer if it has shrunk since it was opened) into the archive;
// the CRC and both sizes go into `entry`.
bool deflateFile(ZipWriter& writer, platform::HostFile& source, const std::string& path, std::uint64_t size,
                 zip::Entry& entry)
{
    z_stream& z = writer.deflater;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::uint64_t read = 0;
    std::uint64_t compressed = 0;
    bool atEnd = false;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (!atEnd) {
            if (!checkInterrupt(writer))
                return false;
            const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(writer.input.size(), size - read));
            std::size_t got = 0;
            const HostError error = platform::readHostFileAt(source, read, writer.input.data(), asked, got);
            if (error != 0) {
                writer.problem = "cannot read " + path + ": " + platform::hostErrorText(error);
                return false;
            }
            read += got;
            crc = static_cast<std::uint32_t>(crc32(crc, writer.input.data(), static_cast<uInt>(got)));
            atEnd = got < asked || read == size;
            z.next_in = writer.input.data();
            z.avail_in = static_cast<uInt>(got);
        }
        do {
            z.next_out = writer.output.data() + writer.pending;
            z.avail_out = static_cast<uInt>(writer.output.size() - writer.pending);
            result = deflate(&z, atEnd ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                writer.problem = "cannot deflate " + path;
                return false;
            }
            const std::size_t made = writer.output.size() - writer.pending - z.avail_out;
            writer.pending += made;
            writer.offset += made;
            compressed += made;
            if (writer.pending == writer.output.size() && !flush(writer))
                return false;
        } while (z.avail_out == 0 || (atEnd && result != Z_STREAM_END));
    }
    entry.crc = crc;
    entry.size = read;
    entry.compressedSize = compressed;
    return true;
}

// One chunk of a large file: the dictionary (the bytes before it) and its own bytes in `input`,
// its deflated bytes in `output`.
struct Chunk {
    std::unique_ptr<unsigned char[]> input;
    std::unique_ptr<unsigned char[]> output;
    std::size_t dictionary = 0;
    std::size_t size = 0;
    bool last = false;
    std::size_t made = 0;
    std::uint32_t crc = 0;
    bool deflated = false;
    bool failed = false;
};

// The chunk's bytes deflated on `z`, ended on a byte boundary, the last one with the end of the
// stream; its CRC beside them. `room`, the size of `output`, leaves room for bytes that do not shrink.
void deflateChunk(z_stream& z, Chunk& chunk, std::size_t room)
{
    chunk.crc = static_cast<std::uint32_t>(crc32(0, chunk.input.get() + chunk.dictionary, static_cast<uInt>(chunk.size)));
    bool ok = resetDeflater(z)
              && (chunk.dictionary == 0
                  || deflateSetDictionary(&z, chunk.input.get(), static_cast<uInt>(chunk.dictionary)) == Z_OK);
    if (ok) {
        z.next_in = chunk.input.get() + chunk.dictionary;
        z.avail_in = static_cast<uInt>(chunk.size);
        z.next_out = chunk.output.get();
        z.avail_out = static_cast<uInt>(room);
        const int result = deflate(&z, chunk.last ? Z_FINISH : Z_SYNC_FLUSH);
        // A full output could hold back the rest of the flush.
        ok = chunk.last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0 && z.avail_out > 0;
        chunk.made = room - z.avail_out;
    }
    chunk.failed = !ok;
}

// The chunks in flight and the threads that deflate them. The main thread reads chunk after
// chunk into the free places, numbered in turn, and writes them out in that order; the threads
// take them in that order too. Without threads the main thread deflates each chunk itself.
struct ChunkDeflaters {
    std::vector<Chunk> chunks;
    std::size_t outputSize = 0;
    std::vector<z_stream> streams;   // one a thread
    std::size_t streamsMade = 0;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable readyToTake;
    std::condition_variable deflated;
    std::uint64_t filled = 0;   // chunks read in so far
    std::uint64_t taken = 0;    // chunks a thread has taken
    bool stopping = false;

    ~ChunkDeflaters()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        readyToTake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t i = 0; i < streamsMade; ++i)
            deflateEnd(&streams[i]);
    }

    Chunk& chunk(std::uint64_t number)
    {
        return chunks[number % chunks.size()];
    }

    void work(z_stream& z)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            readyToTake.wait(hold, [&] { return stopping || taken < filled; });
            if (stopping)
                return;
            Chunk& next = chunk(taken++);
            hold.unlock();
            deflateChunk(z, next, outputSize);
            hold.lock();
            next.deflated = true;
            deflated.notify_all();
        }
    }
};

// Deflates the file's `size` bytes (fewer if it has shrunk since it was opened) in chunks on up to
// writer.threads threads, as deflateFile does on one.
bool deflateFileInChunks(ZipWriter& writer, platform::HostFile& source, const std::string& path,
                         std::uint64_t size, zip::Entry& entry)
{
    const auto deflateFailure = [&](int result) {
        writer.problem = "cannot deflate into " + writer.archiveName + ": " + zError(result);
        return false;
    };
    ChunkDeflaters deflaters;
    const std::uint64_t chunkCount = (size + chunkSize - 1) / chunkSize;
    const unsigned threads =
        writer.threads <= 1 ? 0 : static_cast<unsigned>(std::min<std::uint64_t>(writer.threads, chunkCount));
    deflaters.outputSize = deflateBound(&writer.deflater, chunkSize) + 1024;
    deflaters.chunks.resize(threads == 0 ? 1 : std::size_t{threads} * chunksPerThread);
    for (Chunk& chunk : deflaters.chunks) {
        // Left unwritten, so only the bytes that a chunk's deflated data reaches take memory.
        chunk.input = std::make_unique_for_overwrite<unsigned char[]>(dictionarySize + chunkSize);
        chunk.output = std::make_unique_for_overwrite<unsigned char[]>(deflaters.outputSize);
    }
    deflaters.streams.resize(threads);
    for (z_stream& z : deflaters.streams) {
        z = z_stream{};
        const int result = deflateInit2(&z, deflateLevel, Z_DEFLATED, -MAX_WBITS, deflateMemLevel, Z_DEFAULT_STRATEGY);
        if (result != Z_OK)
            return deflateFailure(result);
        ++deflaters.streamsMade;
    }
    // A thread that cannot start leaves its chunks to the others: the bytes do not change.
    try {
        for (unsigned i = 0; i < threads; ++i)
            deflaters.threads.emplace_back(&ChunkDeflaters::work, &deflaters, std::ref(deflaters.streams[i]));
    } catch (const std::system_error&) {
    }
    const bool alone = deflaters.threads.empty();

    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::uint64_t read = 0;
    std::uint64_t compressed = 0;
    bool atEnd = false;
    const auto readChunk = [&](std::uint64_t number) {
        if (!checkInterrupt(writer))
            return false;
        Chunk& chunk = deflaters.chunk(number);
        if (number > 0) {
            const Chunk& before = deflaters.chunk(number - 1);
            const std::size_t end = before.dictionary + before.size;
            chunk.dictionary = std::min(end, dictionarySize);
            std::memmove(chunk.input.get(), before.input.get() + end - chunk.dictionary, chunk.dictionary);
        } else {
            chunk.dictionary = 0;
        }
        const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - read));
        std::size_t got = 0;
        const HostError error = platform::readHostFileAt(source, read, chunk.input.get() + chunk.dictionary, asked, got);
        if (error != 0) {
            writer.problem = "cannot read " + path + ": " + platform::hostErrorText(error);
            return false;
        }
        read += got;
        atEnd = got < asked || read == size;
        chunk.size = got;
        chunk.last = atEnd;
        chunk.deflated = false;
        {
            const std::lock_guard<std::mutex> hold(deflaters.lock);
            ++deflaters.filled;
        }
        deflaters.readyToTake.notify_one();
        return true;
    };

    std::uint64_t next = 0;
    for (; !atEnd && next < deflaters.chunks.size(); ++next)
        if (!readChunk(next))
            return false;
    for (std::uint64_t written = 0; written < next; ++written) {
        Chunk& chunk = deflaters.chunk(written);
        if (alone) {
            deflateChunk(writer.deflater, chunk, deflaters.outputSize);
        } else {
            std::unique_lock<std::mutex> hold(deflaters.lock);
            deflaters.deflated.wait(hold, [&] { return chunk.deflated; });
        }
        if (chunk.failed) {
            writer.problem = "cannot deflate " + path;
            return false;
        }
        crc = static_cast<std::uint32_t>(crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.size)));
        compressed += chunk.made;
        if (!put(writer, chunk.output.get(), chunk.made))
            return false;
        // Its place takes the next chunk to read; the place before it still holds that one's dictionary.
        if (!atEnd && !readChunk(next++))
            return false;
    }
    entry.crc = crc;
    entry.size = read;
    entry.compressedSize = compressed;
    return true;
}

} // namespace

bool startZip(ZipWriter& writer, platform::HostFile file, const std::string& archiveName, std::size_t centralBytes)
{
    writer.file = file;
    writer.archiveName = archiveName;
    writer.central.reserve(centralBytes);
    writer.input.resize(inputSize);
    writer.output.resize(outputSize);
    // Raw deflate (negative window bits): zip keeps its own CRC and sizes around the data.
    const int result =
        deflateInit2(&writer.deflater, deflateLevel, Z_DEFLATED, -MAX_WBITS, deflateMemLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        writer.problem = "cannot deflate into " + archiveName + ": " + zError(result);
        return false;
    }
    writer.deflating = true;
    return true;
}

bool addFile(ZipWriter& writer, const std::string& path, std::string_view entryName)
{
    const auto readFailure = [&](HostError error) {
        writer.problem = "cannot read " + path + ": " + platform::hostErrorText(error);
        return false;
    };
    platform::HostFile source;
    std::uint64_t size = 0;
    HostError error = platform::openHostFileForReading(path, source, size);
    if (error != 0)
        return readFailure(error);
    platform::HostFileFacts facts;
    error = platform::hostFileFacts(source, facts);
    if (error != 0) {
        platform::closeHostFile(source);
        return readFailure(error);
    }
    zip::Entry& entry = writer.current;
    entry.name.assign(entryName);
    entry.versionMadeBy = zip::versionMadeBy;
    entry.versionNeeded = zip::versionDeflate;
    entry.flags = zip::guessEncoding(entryName) == zip::NameEncoding::utf8 ? zip::flagUtf8Name : 0;
    entry.method = zip::methodDeflated;
    setDosTime(entry, facts);
    entry.crc = 0;
    entry.compressedSize = 0;
    entry.size = 0;
    entry.internalAttributes = 0;
    entry.comment.clear();
    // The mode in the upper half; DOS's read-only attribute when the owner may not write.
    entry.externalAttributes = (static_cast<std::uint32_t>(facts.mode) << 16) | ((facts.mode & 0200) == 0 ? 1 : 0);
    entry.localHeaderOffset = writer.offset;
    // The sizes go into a zip64 extra field when the data might not fit 32 bits: the header's
    // room is fixed before the data follows it. Deflate grows data that does not shrink by well
    // under a thousandth.
    resetDeflater(writer.deflater);
    const bool zip64 = tooLarge(size + size / 1024 + 1024);
    const std::string header = localHeader(entry, zip64);
    bool ok = put(writer, header.data(), header.size())
              && (size > chunkSize ? deflateFileInChunks(writer, source, path, size, entry)
                                   : deflateFile(writer, source, path, size, entry));
    error = platform::closeHostFile(source);
    if (!ok)
        return false;
    if (error != 0)
        return readFailure(error);
    if (!rewriteLocalHeader(writer, entry, zip64))
        return false;
    recordEntry(writer, entry, zip64);
    return true;
}

bool copyEntry(ZipWriter& writer, zip::Archive& archive, const zip::Entry& entry)
{
    const auto copyFailure = [&](const std::string& problem) {
        writer.problem = "cannot copy " + entry.name + " from " + writer.archiveName + ": " + problem;
        return false;
    };
    zip::Entry& copy = writer.current;
    copy = entry;
    copy.localHeaderOffset = writer.offset;
    const bool zip64 = tooLarge(entry.size) || tooLarge(entry.compressedSize);
    // The old local header's own extra field (Info-ZIP's differs from the central one).
    unsigned char old[zip::localHeaderSize];
    std::size_t got = 0;
    const std::uint64_t headerAt = archive.prefix + entry.localHeaderOffset;
    HostError error = platform::readHostFileAt(archive.file, headerAt, old, sizeof old, got);
    std::string localExtra;
    if (error == 0 && got == sizeof old && zip::get32(old) == zip::localHeaderSignature) {
        localExtra.resize(zip::get16(old + 28));
        error = platform::readHostFileAt(archive.file, headerAt + sizeof old + zip::get16(old + 26),
                                         localExtra.data(), localExtra.size(), got);
        localExtra.resize(error == 0 ? got : 0);
    }
    if (error != 0)
        return copyFailure(platform::hostErrorText(error));
    std::string keptLocal;
    const std::string header = localHeader(copy, zip64, keptFields(localExtra, keptLocal));
    if (!checkInterrupt(writer) || !put(writer, header.data(), header.size()))
        return false;
    std::string problem;
    zip::EntryData data;
    bool ok = zip::openEntryData(archive, entry, zip::DataMode::raw, data, problem);
    for (got = 1; ok && got > 0;) {
        ok = zip::readEntryData(archive, data, writer.input.data(), writer.input.size(), got, problem)
             && checkInterrupt(writer) && put(writer, writer.input.data(), got);
    }
    zip::closeEntryData(data);
    if (!ok)
        return writer.interrupted || !writer.problem.empty() ? false : copyFailure(problem);
    if (hasDataDescriptor(entry)) {
        std::string descriptor;
        zip::put32(descriptor, zip::dataDescriptorSignature);
        zip::put32(descriptor, entry.crc);
        if (zip64) {
            zip::put64(descriptor, entry.compressedSize);
            zip::put64(descriptor, entry.size);
        } else {
            zip::put32(descriptor, static_cast<std::uint32_t>(entry.compressedSize));
            zip::put32(descriptor, static_cast<std::uint32_t>(entry.size));
        }
        if (!put(writer, descriptor.data(), descriptor.size()))
            return false;
    }
    std::string keptCentral;
    recordEntry(writer, copy, zip64, keptFields(entry.extra, keptCentral));
    return true;
}

bool finishZip(ZipWriter& writer)
{
    const std::uint64_t directoryAt = writer.offset;
    const std::uint64_t directorySize = writer.central.size();
    if (!put(writer, writer.central.data(), writer.central.size()))
        return false;
    const bool manyEntries = writer.entries >= zip::zip64Count;
    const bool wideAt = tooLarge(directoryAt);
    const bool wideSize = tooLarge(directorySize);
    std::string end;
    if (manyEntries || wideAt || wideSize) {
        const std::uint64_t zip64EndAt = writer.offset;
        zip::put32(end, zip::zip64EndRecordSignature);
        zip::put64(end, zip::zip64EndRecordSize - 12);   // the record's size after this field
        zip::put16(end, zip::versionMadeBy);
        zip::put16(end, zip::versionZip64);
        zip::put32(end, 0);   // this disk
        zip::put32(end, 0);   // the directory's disk
        zip::put64(end, writer.entries);
        zip::put64(end, writer.entries);
        zip::put64(end, directorySize);
        zip::put64(end, directoryAt);
        zip::put32(end, zip::zip64LocatorSignature);
        zip::put32(end, 0);
        zip::put64(end, zip64EndAt);
        zip::put32(end, 1);   // disks
    }
    const std::uint16_t count = manyEntries ? zip::zip64Count : static_cast<std::uint16_t>(writer.entries);
    zip::put32(end, zip::endRecordSignature);
    zip::put16(end, 0);
    zip::put16(end, 0);
    zip::put16(end, count);
    zip::put16(end, count);
    zip::put32(end, wideSize ? zip::zip64Value : static_cast<std::uint32_t>(directorySize));
    zip::put32(end, wideAt ? zip::zip64Value : static_cast<std::uint32_t>(directoryAt));
    zip::put16(end, static_cast<std::uint16_t>(writer.comment.size()));
    end += writer.comment;
    return put(writer, end.data(), end.size()) && flush(writer);
}

void endZipWriter(ZipWriter& writer)
{
    if (writer.deflating)
        deflateEnd(&writer.deflater);
    writer.deflating = false;
    std::string().swap(writer.central);
    std::vector<unsigned char>().swap(writer.input);
    std::vector<unsigned char>().swap(writer.output);
    writer.pending = 0;
}

} // namespace archivers
