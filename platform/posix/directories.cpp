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

void makeDirectory(const text::ScratchText& path)
{
    if (::mkdir(hostPath(path.view()).c_str(), 0777) != 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::directory);
    }
}

void removeDirectory(const text::ScratchText& path)
{
    if (::rmdir(hostPath(path.view()).c_str()) != 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::directory);
    }
}

void deleteFile(const text::ScratchText& path)
{
    if (::unlink(hostPath(path.view()).c_str()) != 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
    }
}

} // namespace platform
