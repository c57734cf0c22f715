// platform/posix/directories.cpp
// Making and removing directories and deleting files, with DOS error numbers in ioStatus.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/directories.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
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

void makeDirectory(const text::ScratchText& path)
{
    keepFailure(::mkdir(hostPath(path.view()).c_str(), 0777), ErrorSubject::directory);
}

void removeDirectory(const text::ScratchText& path)
{
    keepFailure(::rmdir(hostPath(path.view()).c_str()), ErrorSubject::directory);
}

void deleteFile(const text::ScratchText& path)
{
    keepFailure(::unlink(hostPath(path.view()).c_str()), ErrorSubject::file);
}

} // namespace platform
