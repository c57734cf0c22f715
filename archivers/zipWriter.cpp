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
// Level 5 with a chain of 29 matches tried rather than 32 pays for the chunks' cost on one core:
// on 186 MB of merged real-text messages as fast as one level-5 stream and 0.25% larger (0.9% on
// generated text; 28 would be 1% faster and 1.2% larger there).
constexpr int goodLength = 8;
constexpr int lazyLength = 16;
constexpr int niceLength = 32;
constexpr int chainLength = 29;
constexpr std::size_t inputSize = 64 * 1024;
constexpr std::size_t outputSize = 128 * 1024;
constexpr std::size_t zip64LocalExtraSize = 4 + 16;
// A large file's chunks: on ten real-text packets' messages 128 KiB chunks come out 0.07% larger
// than one stream (64 KiB 0.11%, 256 KiB 0.04%) at the same speed on one core.
constexpr std::size_t chunkSize = 128 * 1024;
constexpr std::size_t dictionarySize = 32 * 1024;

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

// One chunk of a file: the dictionary (the bytes before it in its file) and its own bytes in
// `input`, its deflated bytes in `output`, both made when the place is first used.
struct Chunk {
    std::unique_ptr<unsigned char[]> input;
    std::unique_ptr<unsigned char[]> output;
    std::uint64_t file = 0;   // the number of its file, counted from 0
    std::size_t dictionary = 0;
    std::size_t size = 0;
    bool first = false;
    bool last = false;
    bool claimed = false;     // deflated by the main thread as it was read
    std::size_t made = 0;
    std::uint32_t crc = 0;
    bool deflated = false;
    bool failed = false;
};

// A file from the read of its first chunk to the write of its last.
struct FileInFlight {
    zip::Entry entry;
    std::string path;
    bool zip64 = false;
    std::uint64_t size = 0;   // bytes written so far
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    HostError closeError = 0;
};

// The chunk's bytes deflated on `z`, ended on a byte boundary, the last one of its file with the
// end of the stream; its CRC beside them. `room`, the size of `output`, leaves room for bytes that
// do not shrink.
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

// The chunks in flight, their files and the threads that deflate them. The main thread reads
// chunk after chunk, file after file, into the free places, numbered in turn, and writes them out
// in that order; the threads take them in that order too, and the main thread takes the oldest
// itself when no thread has. A thread starts when a chunk waits and none is idle.
struct ChunkDeflaters {
    std::vector<Chunk> chunks;
    std::vector<FileInFlight> files;   // as many places as chunks: every file has one in flight
    std::size_t outputSize = 0;
    unsigned mostThreads = 0;
    std::vector<z_stream> streams;     // one a thread, made as it starts; never moved
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable readyToTake;
    std::condition_variable deflated;
    std::uint64_t filled = 0;   // chunks read in so far
    std::uint64_t taken = 0;    // chunks taken to deflate
    unsigned idle = 0;          // threads waiting for a chunk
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
        for (std::size_t i = 0; i < threads.size(); ++i)
            deflateEnd(&streams[i]);
    }

    Chunk& chunk(std::uint64_t number)
    {
        return chunks[number % chunks.size()];
    }

    FileInFlight& file(std::uint64_t number)
    {
        return files[number % files.size()];
    }

    void work(z_stream& z)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            ++idle;
            readyToTake.wait(hold, [&] { return stopping || taken < filled; });
            --idle;
            if (stopping)
                return;
            Chunk& next = chunk(taken++);
            if (next.claimed)
                continue;
            hold.unlock();
            deflateChunk(z, next, outputSize);
            hold.lock();
            next.deflated = true;
            deflated.notify_all();
        }
    }

    // Under `lock`. A thread that cannot start, or whose zlib state cannot be had, leaves its
    // chunks to the others: the bytes do not change.
    void startThreadIfWanted()
    {
        if (idle > 0 || threads.size() >= mostThreads)
            return;
        z_stream& z = streams[threads.size()];
        z = z_stream{};
        if (deflateInit2(&z, deflateLevel, Z_DEFLATED, -MAX_WBITS, deflateMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
            mostThreads = static_cast<unsigned>(threads.size());
            return;
        }
        try {
            threads.emplace_back(&ChunkDeflaters::work, this, std::ref(z));
        } catch (const std::system_error&) {
            deflateEnd(&z);
            mostThreads = static_cast<unsigned>(threads.size());
        }
    }
};

// Handing a chunk this small to a thread costs more than deflating it.
constexpr std::size_t handOverLeast = 4096;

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

bool addFiles(ZipWriter& writer, NextFile next, void* context)
{
    ChunkDeflaters deflaters;
    const unsigned threads = std::max(writer.threads, 1u);
    deflaters.mostThreads = threads > 1 ? threads : 0;
    deflaters.outputSize = deflateBound(&writer.deflater, chunkSize) + 1024;
    // Places for half as many chunks again as threads, so that no thread waits while the oldest
    // chunk is written: on 183 MB of real text with 16 threads, 25 places pack as fast as 32 did
    // (0.20 s) in 9.5 MB rather than 11.0 MB; 24 were 5% slower.
    deflaters.chunks.resize(threads > 1 ? std::size_t{threads} + threads / 2 + 1 : 1);
    deflaters.files.resize(deflaters.chunks.size());
    deflaters.streams.resize(deflaters.mostThreads);

    // The reading side: the open file, or none between two.
    platform::HostFile source;
    bool open = false;
    bool noMore = false;
    std::uint64_t fileNumber = 0;
    std::uint64_t size = 0;
    std::uint64_t read = 0;
    std::string path;
    std::string entryName;
    const auto readFailure = [&](FileInFlight& file, HostError error) {
        writer.problem = "cannot read " + file.path + ": " + platform::hostErrorText(error);
        return false;
    };
    // The next file opened, or noMore set.
    const auto openNext = [&]() {
        if (!next(context, path, entryName)) {
            noMore = true;
            return true;
        }
        FileInFlight& file = deflaters.file(fileNumber);
        file.path = path;
        HostError error = platform::openHostFileForReading(path, source, size);
        if (error != 0)
            return readFailure(file, error);
        platform::HostFileFacts facts;
        error = platform::hostFileFacts(source, facts);
        if (error != 0) {
            platform::closeHostFile(source);
            return readFailure(file, error);
        }
        open = true;
        read = 0;
        zip::Entry& entry = file.entry;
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
        // The sizes go into a zip64 extra field when the data might not fit 32 bits: the header's
        // room is fixed before the data follows it. Deflate grows data that does not shrink by
        // well under a thousandth.
        file.zip64 = tooLarge(size + size / 1024 + 1024);
        file.size = 0;
        file.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
        file.compressed = 0;
        file.closeError = 0;
        return true;
    };
    // Reads the chunk `number` of the files, up to its file's end (fewer bytes if the file has
    // shrunk since it was opened); `filled` tells whether there was one to read.
    const auto readChunk = [&](std::uint64_t number, bool& filled) {
        filled = false;
        if (!checkInterrupt(writer))
            return false;
        const bool first = !open;
        if (first && !openNext())
            return false;
        if (noMore)
            return true;
        Chunk& chunk = deflaters.chunk(number);
        if (!chunk.input) {
            // Left unwritten, so only the bytes that a chunk's data reaches take memory.
            chunk.input = std::make_unique_for_overwrite<unsigned char[]>(dictionarySize + chunkSize);
            chunk.output = std::make_unique_for_overwrite<unsigned char[]>(deflaters.outputSize);
        }
        // With one place the chunk before is this one.
        std::size_t dictionary = 0;
        if (!first) {
            const Chunk& before = deflaters.chunk(number - 1);
            const std::size_t end = before.dictionary + before.size;
            dictionary = std::min(end, dictionarySize);
            std::memmove(chunk.input.get(), before.input.get() + end - dictionary, dictionary);
        }
        chunk.dictionary = dictionary;
        FileInFlight& file = deflaters.file(fileNumber);
        const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - read));
        std::size_t got = 0;
        const HostError error = platform::readHostFileAt(source, read, chunk.input.get() + chunk.dictionary, asked, got);
        if (error != 0) {
            platform::closeHostFile(source);
            open = false;
            return readFailure(file, error);
        }
        read += got;
        chunk.file = fileNumber;
        chunk.size = got;
        chunk.first = first;
        chunk.last = got < asked || read == size;
        chunk.deflated = false;
        chunk.claimed = chunk.size < handOverLeast;
        if (chunk.last) {
            file.closeError = platform::closeHostFile(source);
            open = false;
            ++fileNumber;
        }
        if (chunk.claimed) {
            deflateChunk(writer.deflater, chunk, deflaters.outputSize);
            chunk.deflated = true;
        }
        {
            const std::lock_guard<std::mutex> hold(deflaters.lock);
            ++deflaters.filled;
            if (!chunk.claimed)
                deflaters.startThreadIfWanted();
        }
        deflaters.readyToTake.notify_one();
        filled = true;
        return true;
    };
    const auto closeOpen = [&] {
        if (open)
            platform::closeHostFile(source);
        open = false;
    };

    std::uint64_t toRead = 0;
    bool filled = false;
    for (; !noMore && toRead < deflaters.chunks.size(); toRead += filled ? 1 : 0) {
        if (!readChunk(toRead, filled)) {
            closeOpen();
            return false;
        }
    }
    for (std::uint64_t written = 0; written < toRead; ++written) {
        Chunk& chunk = deflaters.chunk(written);
        {
            // Every chunk before it is taken: no thread has taken this one when it is next.
            std::unique_lock<std::mutex> hold(deflaters.lock);
            if (deflaters.taken == written) {
                ++deflaters.taken;
                hold.unlock();
                if (!chunk.claimed)
                    deflateChunk(writer.deflater, chunk, deflaters.outputSize);
            } else {
                deflaters.deflated.wait(hold, [&] { return chunk.deflated; });
            }
        }
        FileInFlight& file = deflaters.file(chunk.file);
        if (chunk.failed) {
            writer.problem = "cannot deflate " + file.path;
            closeOpen();
            return false;
        }
        if (chunk.first) {
            file.entry.localHeaderOffset = writer.offset;
            const std::string header = localHeader(file.entry, file.zip64);
            if (!put(writer, header.data(), header.size())) {
                closeOpen();
                return false;
            }
        }
        file.crc = static_cast<std::uint32_t>(crc32_combine(file.crc, chunk.crc, static_cast<z_off_t>(chunk.size)));
        file.size += chunk.size;
        file.compressed += chunk.made;
        if (!put(writer, chunk.output.get(), chunk.made)) {
            closeOpen();
            return false;
        }
        if (chunk.last) {
            if (file.closeError != 0) {
                closeOpen();
                return readFailure(file, file.closeError);
            }
            file.entry.crc = file.crc;
            file.entry.size = file.size;
            file.entry.compressedSize = file.compressed;
            if (!rewriteLocalHeader(writer, file.entry, file.zip64)) {
                closeOpen();
                return false;
            }
            recordEntry(writer, file.entry, file.zip64);
        }
        // Its place takes the next chunk to read; the place before it still holds that one's dictionary.
        if (!noMore) {
            if (!readChunk(toRead, filled)) {
                closeOpen();
                return false;
            }
            toRead += filled ? 1 : 0;
        }
    }
    return true;
}

namespace {

struct OneFile {
    const std::string* path;
    std::string_view entryName;
    bool given = false;
};

bool giveOneFile(void* context, std::string& path, std::string& entryName)
{
    OneFile& one = *static_cast<OneFile*>(context);
    if (one.given)
        return false;
    one.given = true;
    path = *one.path;
    entryName.assign(one.entryName);
    return true;
}

} // namespace

bool addFile(ZipWriter& writer, const std::string& path, std::string_view entryName)
{
    OneFile one{&path, entryName};
    return addFiles(writer, giveOneFile, &one);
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
