// platform/posix/recordFile.cpp
// Files of fixed-size records on POSIX descriptors: open, size, position, reads, writes, close.
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/resource.h> // getrlimit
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
    file.recordSize = recordSize;
    file.name = name;
    // Close-on-exec: the archivers run while these files are open and have no use for them.
    // An existing file that has the name as written opens by that name: hostPath would give the
    // same path after a look at every component, once for each index record. A file to be
    // created needs the case rule first, so that a name existing in another case is reached.
    int handle = -1;
    int error = ENOENT;
    const bool creating = (flags & O_CREAT) != 0;
    const std::string exact = exactHostPath(name.view());
    if (!creating) {
        handle = ::open(exact.c_str(), flags | O_CLOEXEC, 0666);
        error = handle < 0 ? errno : 0;
    }
    // The case rule finding no other name means the entry is missing: no second try for it.
    const std::string path = handle < 0 && error == ENOENT ? hostPath(name.view()) : std::string();
    if (handle < 0 && error == ENOENT && (creating || path != exact)) {
        handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        error = handle < 0 ? errno : 0;
        if (handle >= 0 && creating)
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

bool hostFileLength(std::intptr_t handle, std::int64_t& length)
{
    struct stat status;
    if (::fstat(static_cast<int>(handle), &status) != 0) {
        int error = errno;
        storeErrno(error);
        return false;
    }
    length = status.st_size;
    return true;
}

int hostReadSome(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, std::size_t& moved)
{
    const int descriptor = static_cast<int>(handle);
    for (;;) {
        const ssize_t got = offset < 0 ? ::read(descriptor, buffer, wanted)
                                       : ::pread(descriptor, buffer, wanted, static_cast<off_t>(offset));
        if (got >= 0) {
            moved = static_cast<std::size_t>(got);
            return 0;
        }
        const int error = errno;
        if (error != EINTR)
            return error;
    }
}

int hostWriteSome(std::intptr_t handle, std::int64_t offset, const char* buffer, std::size_t wanted, std::size_t& moved)
{
    const int descriptor = static_cast<int>(handle);
    for (;;) {
        const ssize_t put = offset < 0 ? ::write(descriptor, buffer, wanted)
                                       : ::pwrite(descriptor, buffer, wanted, static_cast<off_t>(offset));
        if (put > 0) {
            moved = static_cast<std::size_t>(put);
            return 0;
        }
        if (put == 0)
            return ENOSPC;
        const int error = errno;
        if (error != EINTR)
            return error;
    }
}

bool hostFullDisk(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

void storeFileError(int error)
{
    storeErrno(error);
}

bool reserveHandleSpace(std::intptr_t handle, std::int64_t offset, std::int64_t length)
{
    // Blocks taken for the range without changing the file's length, so a later write there
    // cannot meet a full disk: Linux's own call (posix_fallocate would lengthen the file). A file
    // system that cannot do it simply gets no held writes.
    return ::fallocate(static_cast<int>(handle), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                       static_cast<off_t>(length)) == 0;
}

bool hostTruncateHandle(std::intptr_t handle, std::int64_t length)
{
    if (::ftruncate(static_cast<int>(handle), static_cast<off_t>(length)) != 0) {
        int error = errno;
        storeErrno(error);
        return false;
    }
    return true;
}

std::int64_t fileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > static_cast<rlim_t>(INT64_MAX))
        return INT64_MAX;
    return static_cast<std::int64_t>(limit.rlim_cur);
}

void hostCloseHandle(std::intptr_t handle)
{
    // No retry on EINTR: on Linux the descriptor is gone either way.
    if (::close(static_cast<int>(handle)) != 0) {
        int error = errno;
        if (error != EINTR)
            storeErrno(error);
    }
}

} // namespace platform
