// platform/posix/recordFile.cpp
// Files of fixed-size records on POSIX descriptors: open, size, position, reads, writes, close.
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void storeErrno(int error)
{
    ioStatus = dosErrorNumber(error, ErrorSubject::file);
}

// Opens the host file; DOS cannot open a directory as a file, so neither do we.
void openHandle(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize, int flags)
{
    if (file.handle >= 0)
        hostCloseRecordFile(file);
    file.recordSize = recordSize;
    file.name = name;
    // Close-on-exec: the archivers run while these files are open and have no use for them.
    // An existing file that has the name as written opens by that name: hostPath would give the
    // same path after a look at every component, once for each index record. A file to be
    // created needs the case rule first, so that a name existing in another case is reached.
    int handle = -1;
    int error = ENOENT;
    if ((flags & O_CREAT) == 0) {
        handle = ::open(exactHostPath(name.view()).c_str(), flags | O_CLOEXEC, 0666);
        error = handle < 0 ? errno : 0;
    }
    if (handle < 0 && error == ENOENT) {
        const std::string path = hostPath(name.view());
        handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        error = handle < 0 ? errno : 0;
        if (handle >= 0 && (flags & O_CREAT) != 0)
            noteNewEntry(path);
    }
    if (handle < 0) {
        storeErrno(error);
        return;
    }
    // With write access the system refuses a directory itself (EISDIR, access denied as well).
    struct stat status;
    if ((flags & O_ACCMODE) == O_RDONLY && ::fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(handle);
        ioStatus = errorAccessDenied;
        return;
    }
    file.handle = handle;
}

} // namespace

void hostOpenRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    int flags = openMode == openReadOnly ? O_RDONLY : openMode == 1 ? O_WRONLY : O_RDWR;
    openHandle(file, name, recordSize, flags);
}

void hostCreateRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    openHandle(file, name, recordSize, O_CREAT | O_TRUNC | O_RDWR);
}

std::int32_t hostRecordFileSize(RecordFile& file)
{
    if (!recordFileOpen(file))
        return 0;
    struct stat status;
    if (::fstat(file.handle, &status) != 0) {
        int error = errno;
        storeErrno(error);
        return 0;
    }
    return static_cast<std::int32_t>(status.st_size / recordBytes(file));
}

void hostSeekRecord(RecordFile& file, std::int32_t record)
{
    if (!recordFileOpen(file))
        return;
    if (record < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    off_t offset = static_cast<off_t>(record) * static_cast<off_t>(recordBytes(file));
    if (::lseek(file.handle, offset, SEEK_SET) < 0) {
        int error = errno;
        storeErrno(error);
    }
}

std::size_t readHandle(std::intptr_t handle, char* buffer, std::size_t wanted, bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        ssize_t got = ::read(static_cast<int>(handle), buffer + done, wanted - done);
        if (got < 0) {
            int error = errno;
            if (error == EINTR)
                continue;
            storeErrno(error);
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t writeHandle(std::intptr_t handle, const char* buffer, std::size_t wanted, bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        ssize_t put = ::write(static_cast<int>(handle), buffer + done, wanted - done);
        if (put < 0) {
            int error = errno;
            if (error == EINTR)
                continue;
            if (error != ENOSPC && error != EFBIG && error != EDQUOT) {
                storeErrno(error);
                failed = true;
            }
            break;
        }
        if (put == 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

void hostTruncateRecordFile(RecordFile& file, std::int32_t records)
{
    if (!recordFileOpen(file))
        return;
    if (records < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    const off_t length = static_cast<off_t>(records) * static_cast<off_t>(recordBytes(file));
    struct stat status;
    if (::fstat(file.handle, &status) != 0 || (status.st_size > length && ::ftruncate(file.handle, length) != 0)) {
        int error = errno;
        storeErrno(error);
    }
}

bool hostEndOfFile(RecordFile& file)
{
    if (!recordFileOpen(file))
        return false;
    struct stat status;
    off_t position = ::lseek(file.handle, 0, SEEK_CUR);
    if (position < 0 || ::fstat(file.handle, &status) != 0) {
        int error = errno;
        storeErrno(error);
        return false;
    }
    return position >= status.st_size;
}

void hostCloseRecordFile(RecordFile& file)
{
    if (!recordFileOpen(file))
        return;
    // No retry on EINTR: on Linux the descriptor is gone either way.
    if (::close(file.handle) != 0) {
        int error = errno;
        if (error != EINTR)
            storeErrno(error);
    }
    file.handle = -1;
}

} // namespace platform
