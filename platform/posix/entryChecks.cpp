// platform/posix/entryChecks.cpp
// File kinds and permissions by stat and access, and the lock by flock on a lock file.
// POSIX only: no merge logic here.
#include "platform/entryChecks.h"

#include "platform/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int lockDescriptor = -1;
std::string lockPath;

} // namespace

EntryFacts entryFacts(const text::ScratchText& path)
{
    const std::string host = hostPath(path.view());
    EntryFacts facts;
    struct stat status {};
    if (::stat(host.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            facts.kind = EntryKind::file;
        return facts;
    }
    if (S_ISDIR(status.st_mode)) {
        facts.kind = EntryKind::folder;
        facts.readable = ::access(host.c_str(), R_OK | X_OK) == 0;
        facts.writable = ::access(host.c_str(), W_OK | X_OK) == 0;
        return facts;
    }
    if (!S_ISREG(status.st_mode)) {
        facts.kind = EntryKind::other;
        return facts;
    }
    facts.kind = EntryKind::file;
    // Opened, not asked of access: that is what the decompressor will do. Without blocking, in
    // case the file was swapped for a FIFO since.
    const int descriptor = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    facts.readable = descriptor >= 0;
    if (descriptor >= 0)
        ::close(descriptor);
    // access alone would call every file writable for root, and mode bits alone miss an
    // immutable file or another user's.
    facts.writable = (status.st_mode & 0222) != 0 && ::access(host.c_str(), W_OK) == 0;
    return facts;
}

bool lockNewFile(const text::ScratchText& path)
{
    // Built whole: a new packet's name of 248 characters leaves no room in a text for the suffix.
    const std::string host = hostPath(std::string(path.view()) + ".!!!lock");
    // A run that ends removes its lock file while it still holds the lock, so a lock taken on a
    // file that has lost its name since it was opened is no lock: open the name again.
    for (;;) {
        const int descriptor = ::open(host.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return true;   // no lock file can be made: the checks before have said what they can
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EINTR)
                continue;
            return error != EWOULDBLOCK;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor, &opened) == 0 && ::lstat(host.c_str(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            lockDescriptor = descriptor;
            lockPath = host;
            return true;
        }
        ::close(descriptor);
    }
}

void releaseNewFileLock()
{
    if (lockDescriptor < 0)
        return;
    ::unlink(lockPath.c_str());
    ::close(lockDescriptor);
    lockDescriptor = -1;
}

} // namespace platform
