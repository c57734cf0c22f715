// platform/posix/hostFiles.cpp
// Files by host path for the archivers: listing, temporary files, rename, sync, delete.
// For the archivers only: hands them errno as it is, with its text; no DOS view and no archive logic here.
#include "platform/hostFiles.h"

#include "platform/hostLayer.h" // the host calls that platform/hostFiles.cpp builds on

#include <cerrno>
#include <cstdint>
#include <cstdio>     // rename
#include <cstdlib>    // getenv, setenv
#include <cstring>    // strerror
#include <ctime>      // clock_gettime, to seed temporary names; localtime_r

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

HostError closeHandle(std::intptr_t& handle)
{
    const int result = ::close(static_cast<int>(handle));
    const int en = errno;   // captured before anything else can change it
    handle = -1;
    // After EINTR the descriptor is gone on Linux; retrying could close someone else's.
    return result == 0 || en == EINTR ? 0 : en;
}

HostError syncPath(const std::string& path, int flags)
{
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (handle < 0)
        return errno;
    const int result = ::fsync(handle);
    const int en = errno;
    ::close(handle);
    // Some file systems cannot sync a directory and say EINVAL: there is nothing more to force.
    if (result != 0 && !(en == EINVAL && (flags & O_DIRECTORY) != 0))
        return en;
    return 0;
}

} // namespace

std::uint64_t hostTempEntropy()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20)
           ^ (static_cast<std::uint64_t>(::getpid()) << 40);
}

std::string hostErrorText(HostError error)
{
    return error == notRegularFile ? "not a regular file" : std::strerror(error);
}

HostStatus hostStatus(const std::string& path)
{
    struct stat status {};
    HostStatus result;
    if (::stat(path.c_str(), &status) != 0)
        return result;
    result.kind = S_ISREG(status.st_mode) ? HostKind::regularFile
                  : S_ISDIR(status.st_mode) ? HostKind::directory
                                            : HostKind::other;
    result.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return result;
}

HostError walkDirectory(const std::string& directory, TakeName take, void* context)
{
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        if (entry->d_name[0] != '.')
            take(context, entry->d_name);
    }
    const int en = errno;
    ::closedir(dir);
    return en;
}

HostError checkHostName(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0)
        return 0;
    const int en = errno;
    return en == ENOENT ? 0 : en;
}

HostError hostCreateNewFile(const std::string& path, HostFile& file, bool& taken)
{
    // O_EXCL: never write into a file that exists; 0666 lets the umask decide, as for any new file.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
        file.handle = handle;
        return 0;
    }
    const int en = errno;
    taken = en == EEXIST;
    return en;
}

HostError openHostFileForReading(const std::string& path, HostFile& file, std::uint64_t& size)
{
    // Without O_NONBLOCK a FIFO's open waits for a writer, for ever when none comes.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (handle < 0)
        return errno;
    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        const int en = errno;
        ::close(handle);
        return en;
    }
    // A directory opens for reading too; its first read would fail with EISDIR anyway.
    if (!S_ISREG(status.st_mode)) {
        ::close(handle);
        return S_ISDIR(status.st_mode) ? EISDIR : notRegularFile;
    }
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int en = errno;
        ::close(handle);
        return en;
    }
    file.handle = handle;
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

HostError hostFileFacts(HostFile& file, HostFileFacts& facts)
{
    struct stat status {};
    if (::fstat(static_cast<int>(file.handle), &status) != 0)
        return errno;
    std::tm local{};
    if (::localtime_r(&status.st_mtime, &local) == nullptr)
        return errno;
    facts.mode = static_cast<std::uint16_t>(status.st_mode & 0xFFFF);
    facts.year = local.tm_year + 1900;
    facts.month = local.tm_mon + 1;
    facts.day = local.tm_mday;
    facts.hour = local.tm_hour;
    facts.minute = local.tm_min;
    facts.second = local.tm_sec;
    return 0;
}

HostError copyHostPermissions(const std::string& from, HostFile& file)
{
    struct stat status {};
    if (::stat(from.c_str(), &status) != 0 || ::fchmod(static_cast<int>(file.handle), status.st_mode & 0777) != 0)
        return errno;
    return 0;
}

HostError closeHostFile(HostFile& file)
{
    if (file.handle < 0)
        return EBADF;
    return closeHandle(file.handle);
}

HostError syncHostFile(const std::string& path)
{
    return syncPath(path, 0);
}

HostError syncHostDirectory(const std::string& directory)
{
    return syncPath(directory, O_DIRECTORY);
}

HostError hostRenameFile(const std::string& from, const std::string& to, bool replace)
{
    if (!replace)
        return renameWithoutReplacing(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void settleTimeZone()
{
    // With TZ unset, glibc looks at /etc/localtime again at every mktime: a stat for each entry.
    // Named in TZ, the same zone is read once.
    if (std::getenv("TZ") == nullptr)
        ::setenv("TZ", ":/etc/localtime", 0);
}

HostError hostRemoveFile(const std::string& path, bool& gone)
{
    const HostError error = ::unlink(path.c_str()) == 0 ? 0 : errno;
    gone = error == 0 || error == ENOENT;
    return error;
}

} // namespace platform
