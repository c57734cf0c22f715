// platform/posix/directories.cpp
// The system calls that make and remove directories, delete and rename files, with DOS error numbers in ioStatus.
#include "platform/directories.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <cstdio> // renameat2, RENAME_NOREPLACE
#include <fcntl.h> // AT_FDCWD
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A call's result: on failure its errno, taken at once, becomes the DOS number in ioStatus.
void keepFailure(int result, ErrorSubject subject)
{
    if (result != 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, subject);
    }
}

} // namespace

void hostMakeDirectory(const std::string& path)
{
    keepFailure(::mkdir(path.c_str(), 0777), ErrorSubject::directory);
}

void hostRemoveDirectory(const std::string& path)
{
    keepFailure(::rmdir(path.c_str()), ErrorSubject::directory);
}

void hostDeleteFile(const std::string& path)
{
    keepFailure(::unlink(path.c_str()), ErrorSubject::file);
}

int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    // Linux's own call; the link below is the POSIX way, for file systems that refuse it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int en = errno;
    if (en != EINVAL && en != ENOSYS)
        return en;
    // A file system without RENAME_NOREPLACE: a hard link fails just as atomically on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace platform
