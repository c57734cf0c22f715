// platform/recordFile.cpp
// The record rules over a host handle, served from buffers: a window read ahead, held small writes, a known length.
#include "platform/recordFile.h"

#include "platform/errorSites.h"
#include "platform/faultHook.h"
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/runtimeError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

std::uint8_t openMode = openReadWrite;

bool recordFileOpen(const RecordFile& file)
{
    if (file.handle >= 0)
        return true;
    ioStatus = errorFileNotOpen;
    return false;
}

// Unbuffered, every header would cost its own system calls (a seek, a size query, a 128-byte
// read), and so would every index record (open, size, seek, 5-byte write, close): a dozen a
// message. So each open file gets a buffer that serves as a window read ahead, or holds small
// writes that follow one another; the length and the position are known without asking. What
// the disk holds and every failure stay as the unbuffered calls give them:
// - a write is held only while its disk space is set aside (reserveHandleSpace) and it stays
//   below the file-size limit, so writing it later cannot fail for want of room; when the space
//   cannot be had, every held write is made and the space given back, and the write goes to the
//   system at once, meeting the full disk exactly where unbuffered calls would;
// - a file closed after held writes stays open, so the next record for it needs no system call;
// - settleRecordFiles writes everything held and closes the kept files before any child runs,
//   any directory changes, the run-time error report and the end of the program, so the index
//   files on disk hold every record appended before a failure;
// - after a child has run, the length and the window are asked afresh.
namespace {

constexpr std::size_t bufferBytes = 131072;    // a window read ahead: fewer, larger reads
constexpr std::size_t heldBytesMost = 32768;   // held writes of a file before they are made
constexpr std::size_t directReadLeast = 32768; // reads this large skip the window
constexpr std::size_t bufferCount = 40;
constexpr std::size_t keptMost = 32;           // files closed after held writes, still open
constexpr std::size_t heldWriteMost = 512;     // larger writes go to the system at once
constexpr std::int64_t reserveStep = 4096;     // a block of the usual file systems

std::int64_t wholeSteps(std::int64_t bytes)
{
    return (bytes + reserveStep - 1) / reserveStep * reserveStep;
}

enum class Use : std::uint8_t { free, open, kept };

// The bookkeeping apart from the bytes, so a look through every buffer stays small.
struct Buffer {
    Use use = Use::free;
    std::intptr_t handle = -1;
    std::uint64_t nameKey = 0;     // nameKeyOf(name): a kept file is found again by it
    text::ScratchText name;        // as opened
    bool writable = false;
    bool heldWrites = false;       // has held writes: worth keeping open when closed
    bool lengthKnown = false;
    std::int64_t length = 0;       // held bytes included
    std::uint32_t settled = 0;     // settleCount when length and window were learned
    std::int64_t start = 0;        // file offset of bytes[0]
    std::uint32_t used = 0;        // bytes of the window, or held
    bool dirty = false;            // bytes[] holds writes still to be made at `start`
    std::int64_t reservedFrom = 0; // disk space set aside for [reservedFrom, reservedEnd)
    std::int64_t reservedEnd = 0;
    std::uint64_t lastUse = 0;
    char* bytes = nullptr;         // bufferBytes of its own, from the host when first needed
};

Buffer buffers[bufferCount];
std::size_t keptCount = 0;
std::uint64_t useCount = 0;
std::uint32_t settleCount = 0;     // a child may have changed any file since
std::int64_t sizeLimit = -1;       // asked once: only the process itself could change it

void setUse(Buffer& buffer, Use use)
{
    keptCount += (use == Use::kept ? 1 : 0) - (buffer.use == Use::kept ? 1 : 0);
    buffer.use = use;
}

// A name's last seven bytes and its length in one word: index files kept open share a long
// directory and differ near the end, so comparing this first spares comparing whole names.
std::uint64_t nameKeyOf(const text::ScratchText& name)
{
    // Byte by byte: a wide load of bytes stored one by one just before waits for them.
    std::uint64_t key = name.length;
    const std::uint8_t from = name.length < 7 ? 0 : static_cast<std::uint8_t>(name.length - 7);
    for (std::uint8_t i = from; i < name.length; ++i)
        key = key << 8 | static_cast<unsigned char>(name.chars[i]);
    return key;
}

Buffer* bufferOf(const RecordFile& file)
{
    return file.buffer >= 0 ? &buffers[file.buffer] : nullptr;
}

std::int64_t limit()
{
    if (sizeLimit < 0)
        sizeLimit = fileSizeLimit();
    return sizeLimit;
}

// What is known of a file from before the last settle may be out of date.
void refresh(Buffer& buffer)
{
    buffer.lastUse = ++useCount;
    if (buffer.settled != settleCount && !buffer.dirty) {
        buffer.settled = settleCount;
        buffer.used = 0;
        buffer.lengthKnown = false;
    }
}

// Makes the held writes; false, with the DOS number in ioStatus, when not all of them are made.
bool writeHeld(Buffer& buffer)
{
    if (!buffer.dirty)
        return true;
    buffer.dirty = false;
    const std::uint32_t held = buffer.used;
    buffer.used = 0;
    if (recordFault(RecordOperation::heldWrite, buffer.name.view()))
        return false;
    bool failed = false;
    const std::size_t done = writeHandleAt(buffer.handle, buffer.start, buffer.bytes, held, failed);
    if (done < held && !failed)
        ioStatus = errorShortWrite;
    return done == held;
}

// Gives back the space set aside beyond the end (truncating to the length the file has); the
// held writes are made first, and when they fail the file is left as they left it.
bool giveBackSpace(Buffer& buffer)
{
    if (!writeHeld(buffer))
        return false;
    if (buffer.reservedEnd <= buffer.reservedFrom)
        return true;
    // Space only up to the end of the block that holds the last byte is the file's anyway.
    const bool beyond = !buffer.lengthKnown || buffer.reservedEnd > wholeSteps(buffer.length);
    buffer.reservedFrom = buffer.reservedEnd = 0;
    return !beyond || hostTruncateHandle(buffer.handle, buffer.length);
}

bool closeBuffer(Buffer& buffer)
{
    const bool made = giveBackSpace(buffer);
    const std::uint16_t before = ioStatus;
    ioStatus = 0;
    hostCloseHandle(buffer.handle);
    const bool closed = ioStatus == 0;
    if (closed)
        ioStatus = before;
    setUse(buffer, Use::free);
    buffer.handle = -1;
    buffer.dirty = false;
    buffer.used = 0;
    return made && closed;
}

Buffer* keptBuffer(const text::ScratchText& name, std::uint64_t key)
{
    if (keptCount == 0)
        return nullptr;
    for (std::size_t i = 0; i < bufferCount; ++i)
        if (buffers[i].use == Use::kept && buffers[i].nameKey == key && buffers[i].name == name)
            return &buffers[i];
    return nullptr;
}

// Closes the kept file used longest ago, other than `spare`; false when there is none.
bool closeOldestKept(const Buffer* spare)
{
    if (keptCount == 0)
        return false;
    Buffer* oldest = nullptr;
    for (Buffer& buffer : buffers)
        if (buffer.use == Use::kept && &buffer != spare && (oldest == nullptr || buffer.lastUse < oldest->lastUse))
            oldest = &buffer;
    if (oldest == nullptr)
        return false;
    closeBuffer(*oldest);
    return true;
}

bool closeEveryKept()
{
    if (keptCount == 0)
        return false;
    bool any = false;
    for (Buffer& buffer : buffers)
        if (buffer.use == Use::kept) {
            closeBuffer(buffer);
            any = true;
        }
    return any;
}

// Gives an open file a buffer when one is free or a kept file can give up its own; without one
// the file works straight on the system, one call a read or a write.
void attach(RecordFile& file, const text::ScratchText& name, std::uint64_t key, bool writable, bool empty)
{
    file.position = 0;
    file.buffer = -1;
    Buffer* free = nullptr;
    for (Buffer& buffer : buffers)
        if (buffer.use == Use::free) {
            free = &buffer;
            break;
        }
    if (free == nullptr && closeOldestKept(nullptr))
        return attach(file, name, key, writable, empty);
    if (free == nullptr)
        return;
    // Asked for when first used, not held in the program's image (5 MB in all): under a tight
    // memory limit the program still starts, and a buffer the host cannot give leaves the file
    // working straight on the system.
    if (free->bytes == nullptr)
        free->bytes = static_cast<char*>(std::malloc(bufferBytes));
    if (free->bytes == nullptr)
        return;
    setUse(*free, Use::open);
    free->handle = file.handle;
    free->nameKey = key;
    free->name = name;
    free->writable = writable;
    free->heldWrites = false;
    free->lengthKnown = empty;
    free->length = 0;
    free->settled = settleCount;
    free->start = 0;
    free->used = 0;
    free->dirty = false;
    free->reservedFrom = free->reservedEnd = 0;
    free->lastUse = ++useCount;
    file.buffer = static_cast<std::int16_t>(free - buffers);
}

// Opens or creates through the host; a refusal for too many open files, which the kept files
// could have caused, is tried once more without them.
template <typename HostOpen>
void openThroughHost(HostOpen hostOpen)
{
    const std::uint16_t before = ioStatus;
    if (hostOpen() || ioStatus != errorTooManyOpenFiles || !closeEveryKept())
        return;
    ioStatus = before;
    hostOpen();
}

void closeOpen(RecordFile& file)
{
    if (Buffer* buffer = bufferOf(file))
        closeBuffer(*buffer);
    else
        hostCloseHandle(file.handle);
    file.handle = -1;
    file.buffer = -1;
}

bool knownLength(RecordFile& file, std::int64_t& length)
{
    Buffer* buffer = bufferOf(file);
    if (buffer != nullptr) {
        refresh(*buffer);
        if (buffer->lengthKnown) {
            length = buffer->length;
            return true;
        }
    }
    if (!hostFileLength(file.handle, length))
        return false;
    if (buffer != nullptr) {
        buffer->length = length;
        buffer->lengthKnown = true;
    }
    return true;
}

std::size_t readAt(RecordFile& file, char* into, std::size_t wanted, bool& failed)
{
    Buffer* buffer = bufferOf(file);
    if (buffer == nullptr || wanted == 0)
        return readHandleAt(file.handle, file.position, into, wanted, failed);
    refresh(*buffer);
    writeHeld(*buffer);
    const std::int64_t at = file.position;
    const auto wantedBytes = static_cast<std::int64_t>(wanted);
    if (buffer->used > 0 && at >= buffer->start && at + wantedBytes <= buffer->start + buffer->used) {
        std::memcpy(into, buffer->bytes + (at - buffer->start), wanted);
        return wanted;
    }
    if (wanted >= directReadLeast)
        return readHandleAt(file.handle, at, into, wanted, failed);
    // A failure while reading ahead need not be the one this read meets: that read is then made
    // as asked, and its own outcome stands.
    const std::uint16_t before = ioStatus;
    bool windowFailed = false;
    const std::size_t got = readHandleAt(file.handle, at, buffer->bytes, bufferBytes, windowFailed);
    if (windowFailed) {
        ioStatus = before;
        buffer->used = 0;
        return readHandleAt(file.handle, at, into, wanted, failed);
    }
    buffer->start = at;
    buffer->used = static_cast<std::uint32_t>(got);
    const std::size_t moved = std::min(got, wanted);
    std::memcpy(into, buffer->bytes, moved);
    return moved;
}

// Holds a small write when it follows the held ones (or starts them) and is sure to succeed.
bool hold(Buffer& buffer, std::int64_t at, const char* from, std::size_t wanted)
{
    if (!buffer.writable || wanted > heldWriteMost || !buffer.lengthKnown)
        return false;
    if (!buffer.dirty) {
        buffer.used = 0;
        buffer.start = at;
    } else if (at != buffer.start + buffer.used || buffer.used + wanted > heldBytesMost) {
        if (!writeHeld(buffer))
            return false;
        buffer.start = at;
    }
    const std::int64_t end = at + static_cast<std::int64_t>(wanted);
    if (end > limit())
        return false;
    if (at < buffer.reservedFrom || end > buffer.reservedEnd) {
        // Up to a block's end, so that giving back what is left over needs nothing.
        const std::int64_t step = std::min(wholeSteps(end), limit()) - at;
        if (!reserveHandleSpace(buffer.handle, at, step)) {
            // The disk is full, or cannot set space aside: the disk is brought to what unbuffered
            // writes would have put there by now, and the write goes to the system.
            for (Buffer& other : buffers)
                if (other.use != Use::free)
                    giveBackSpace(other);
            return false;
        }
        if (at >= buffer.reservedFrom && at <= buffer.reservedEnd && buffer.reservedEnd > buffer.reservedFrom) {
            buffer.reservedEnd = std::max(buffer.reservedEnd, at + step);
        } else {
            buffer.reservedFrom = at;
            buffer.reservedEnd = at + step;
        }
    }
    // An empty write (the copier's last chunk) may come without a buffer at all.
    if (wanted > 0)
        std::memcpy(buffer.bytes + buffer.used, from, wanted);
    buffer.used += static_cast<std::uint32_t>(wanted);
    buffer.dirty = true;
    buffer.heldWrites = true;
    buffer.length = std::max(buffer.length, end);
    return true;
}

std::size_t writeAt(RecordFile& file, const char* from, std::size_t wanted, bool& failed)
{
    Buffer* buffer = bufferOf(file);
    if (buffer == nullptr)
        return writeHandleAt(file.handle, file.position, from, wanted, failed);
    refresh(*buffer);
    const std::int64_t at = file.position;
    if (hold(*buffer, at, from, wanted))
        return wanted;
    writeHeld(*buffer);
    buffer->used = 0;
    const std::size_t done = writeHandleAt(file.handle, at, from, wanted, failed);
    if (buffer->lengthKnown)
        buffer->length = std::max(buffer->length, at + static_cast<std::int64_t>(done));
    return done;
}

// Whole records only: a partial record at the end of the file is not counted, and the position
// moves by the bytes moved, as the system's own position would.
std::uint16_t readWhole(RecordFile& file, void* into, std::uint16_t count, bool& failed)
{
    const std::size_t size = recordBytes(file);
    const std::size_t moved = readAt(file, static_cast<char*>(into), size * count, failed);
    file.position += static_cast<std::int64_t>(moved);
    return static_cast<std::uint16_t>(moved / size);
}

std::uint16_t writeWhole(RecordFile& file, const void* from, std::uint16_t count, bool& failed)
{
    const std::size_t size = recordBytes(file);
    const std::size_t moved = writeAt(file, static_cast<const char*>(from), size * count, failed);
    file.position += static_cast<std::int64_t>(moved);
    return static_cast<std::uint16_t>(moved / size);
}

} // namespace

// In the test builds a fault fails an operation before the host sees it, so what it leaves is
// what the host's own failure of that operation would leave, on every host and buffered or not.

void openRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    if (recordFault(RecordOperation::open, name.view()))
        return;
    if (file.handle >= 0)
        closeOpen(file);
    const std::uint64_t key = nameKeyOf(name);
    Buffer* kept = keptBuffer(name, key);
    if (kept != nullptr && openMode == openReadWrite) {
        setUse(*kept, Use::open);
        kept->lastUse = ++useCount;
        file.handle = kept->handle;
        file.recordSize = recordSize;
        file.name.assign(name.chars, name.length); // in place: no text of another size built aside
        file.position = 0;
        file.buffer = static_cast<std::int16_t>(kept - buffers);
        return;
    }
    if (kept != nullptr)
        closeBuffer(*kept);
    openThroughHost([&] {
        hostOpenRecordFile(file, name, recordSize);
        return file.handle >= 0;
    });
    if (file.handle >= 0)
        attach(file, name, key, openMode != openReadOnly, false);
}

void createRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    if (recordFault(RecordOperation::create, name.view()))
        return;
    if (file.handle >= 0)
        closeOpen(file);
    // Its held records reach the disk before the file is emptied, as they did one by one.
    const std::uint64_t key = nameKeyOf(name);
    if (Buffer* kept = keptBuffer(name, key))
        closeBuffer(*kept);
    openThroughHost([&] {
        hostCreateRecordFile(file, name, recordSize);
        return file.handle >= 0;
    });
    if (file.handle >= 0)
        attach(file, name, key, true, true);
}

std::int32_t recordFileSize(RecordFile& file)
{
    if (recordFault(RecordOperation::size, file.name.view()) || !recordFileOpen(file))
        return 0;
    std::int64_t length = 0;
    if (!knownLength(file, length))
        return 0;
    return static_cast<std::int32_t>(length / recordBytes(file));
}

void seekRecord(RecordFile& file, std::int32_t record)
{
    if (recordFault(RecordOperation::seek, file.name.view()) || !recordFileOpen(file))
        return;
    if (record < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    file.position = static_cast<std::int64_t>(record) * recordBytes(file);
}

void truncateRecordFile(RecordFile& file, std::int32_t records)
{
    if (recordFault(RecordOperation::truncate, file.name.view()) || !recordFileOpen(file))
        return;
    if (records < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    Buffer* buffer = bufferOf(file);
    if (buffer != nullptr)
        writeHeld(*buffer);
    const std::int64_t cut = static_cast<std::int64_t>(records) * recordBytes(file);
    std::int64_t length = 0;
    if (!knownLength(file, length) || length <= cut || !hostTruncateHandle(file.handle, cut) || buffer == nullptr)
        return;
    buffer->length = cut;
    buffer->reservedFrom = buffer->reservedEnd = 0;
    if (buffer->start + buffer->used > cut)
        buffer->used = buffer->start >= cut ? 0 : static_cast<std::uint32_t>(cut - buffer->start);
}

bool endOfFile(RecordFile& file)
{
    if (recordFault(RecordOperation::endOfFile, file.name.view()) || !recordFileOpen(file))
        return false;
    std::int64_t length = 0;
    if (!knownLength(file, length))
        return false;
    return file.position >= length;
}

void closeRecordFile(RecordFile& file)
{
    if (recordFault(RecordOperation::close, file.name.view()) || !recordFileOpen(file))
        return;
    Buffer* buffer = bufferOf(file);
    if (buffer != nullptr && buffer->heldWrites) {
        setUse(*buffer, Use::kept);
        if (keptCount > keptMost)
            closeOldestKept(buffer);
        file.handle = -1;
        file.buffer = -1;
        return;
    }
    closeOpen(file);
}

void readRecords(RecordFile& file, void* buffer, std::uint16_t count)
{
    if (recordFault(RecordOperation::read, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    if (readWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortRead;
}

void readRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (recordFault(RecordOperation::read, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    moved = readWhole(file, buffer, count, failed);
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count)
{
    if (recordFault(RecordOperation::write, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    if (writeWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortWrite;
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (recordFault(RecordOperation::write, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    moved = writeWhole(file, buffer, count, failed);
}

namespace {

// Every byte asked for, as the system may move fewer at a time; a negative offset reads at the
// handle's own position.
std::size_t readLoop(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t got = 0;
        const std::int64_t at = offset < 0 ? offset : offset + static_cast<std::int64_t>(done);
        if (const int error = hostReadSome(handle, at, buffer + done, wanted - done, got)) {
            storeFileError(error);
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

std::size_t readHandle(std::intptr_t handle, char* buffer, std::size_t wanted, bool& failed)
{
    return readLoop(handle, -1, buffer, wanted, failed);
}

std::size_t readHandleAt(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, bool& failed)
{
    return readLoop(handle, offset, buffer, wanted, failed);
}

std::size_t writeHandleAt(std::intptr_t handle, std::int64_t offset, const char* buffer, std::size_t wanted,
                          bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t put = 0;
        if (const int error = hostWriteSome(handle, offset + static_cast<std::int64_t>(done), buffer + done,
                                            wanted - done, put)) {
            if (!hostFullDisk(error)) {
                storeFileError(error);
                failed = true;
            }
            break;
        }
        done += put;
    }
    return done;
}

std::uint16_t writeHeldRecords()
{
    const std::uint16_t before = ioStatus;
    ioStatus = 0;
    std::uint16_t failure = 0;
    for (Buffer& buffer : buffers) {
        const bool made = buffer.use == Use::kept ? closeBuffer(buffer)
                          : buffer.use == Use::open ? giveBackSpace(buffer)
                                                    : true;
        if (!made && failure == 0)
            failure = ioStatus != 0 ? ioStatus : errorShortWrite;
        ioStatus = 0;
    }
    ++settleCount;
    ioStatus = before;
    return failure;
}

void closeEveryRecordFile()
{
    const std::uint16_t before = ioStatus;
    for (Buffer& buffer : buffers)
        if (buffer.use != Use::free)
            closeBuffer(buffer);
    ioStatus = before;
}

void settleRecordFiles()
{
    if (const std::uint16_t failure = writeHeldRecords())
        runtimeError(failure, site::heldRecords);
}

} // namespace platform
