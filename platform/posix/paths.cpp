// platform/posix/paths.cpp
// DOS paths onto POSIX paths (separators and the case rule) and the current directory.
#include "platform/paths.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

// Device and inode tell one directory from another, the modification time one state of it from a
// later one. On failure `stamp` is left as it was.
bool hostDirectoryStamp(const std::string& directory, DirectoryStamp& stamp)
{
    struct stat status;
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0)
        return false;
    // st_mtim (nanoseconds) is POSIX 2008.
    stamp = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
             static_cast<std::int64_t>(status.st_mtim.tv_sec), static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    return true;
}

// Hands over each name as readdir gives it, "." and ".." included. A name lies in the stream's own
// storage, so `take` must copy what it wants to keep.
bool hostReadDirectory(const std::string& directory, void (*take)(void* context, std::string_view name), void* context)
{
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr)
        return false;
    while (dirent* entry = ::readdir(stream))
        take(context, entry->d_name);
    ::closedir(stream);
    return true;
}

EntryState hostEntryState(const std::string& path)
{
    struct stat status;
    // lstat, not stat: a dangling link still occupies its name and counts as found. Only ENOENT
    // means missing; a file in the place of a parent directory (ENOTDIR) gives blocked.
    if (::lstat(path.c_str(), &status) == 0)
        return EntryState::found;
    return errno == ENOENT ? EntryState::missing : EntryState::blocked;
}

const char hostSeparator = '/';

std::string hostPath(std::string_view dosPath)
{
    return caseRulePath(dosPath);
}

std::string expandFullPath(const text::ScratchText& name)
{
    std::string_view path = name.view();
    if (!path.empty() && isSeparator(path.front()))
        return joinFullPath({}, path);
    // Only a relative name needs the current directory.
    std::vector<char> directory(4096);
    // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and on, until the path and
    // its ending null fit.
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            directory.assign(1, '\0'); // a vanished current directory: the root stands in
            break;
        }
        directory.resize(directory.size() * 2);
    }
    return joinFullPath(directory.data(), path);
}

} // namespace platform
