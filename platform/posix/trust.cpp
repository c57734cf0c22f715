// platform/posix/trust.cpp
// The trust rule on POSIX: owners and modes along the whole path, links followed by hand, and the
// download mark.
#include "platform/trust.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// As many links as the kernel itself follows on one path.
constexpr int linkLimit = 40;

bool ownedByUserOrRoot(const struct stat& status)
{
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

// An access list that lets anyone else write shows in the group bits, so they cover it too.
bool othersMayWrite(const struct stat& status)
{
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// In a sticky folder nobody but an entry's owner (and the folder's, and root) may rename or
// remove it, so the user's and root's entries stay put whoever else may write there.
bool trustedFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && ownedByUserOrRoot(status)
           && (!othersMayWrite(status) || (status.st_mode & S_ISVTX) != 0);
}

bool trustedFileStatus(const struct stat& status)
{
    return S_ISREG(status.st_mode) && ownedByUserOrRoot(status) && !othersMayWrite(status);
}

// /proc/self/cmdline is a "regular" file of the user's, mode 0444, that holds the command line.
bool madeUpByKernel(const struct statfs& system)
{
    return system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC;
}

// A file system without extended attributes holds no mark; neither does a file whose attributes
// cannot be read.
bool marked(ssize_t found)
{
    return found >= 0;
}

// The components of `path`, pushed so that the first is taken next. A final "/" asks for a folder.
void pushComponents(std::vector<std::string>& pending, std::string_view path)
{
    std::vector<std::string> components;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            components.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    if (!path.empty() && path.back() == '/')
        components.emplace_back(".");
    pending.insert(pending.end(), components.rbegin(), components.rend());
}

bool readLink(const std::string& path, std::string& target)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows `path` from the root as the kernel would, links by hand, so that each link and each
// folder on the way can be judged. True when all of them pass; `resolved` then names the entry
// reached by a path without links, and `status` is its lstat (not yet judged).
bool walkPath(const std::string& path, std::string& resolved, struct stat& status)
{
    if (path.empty() || ::lstat("/", &status) != 0 || !trustedFolder(status))
        return false;
    // Taken from the back: a relative path's components go in first, to come after the current
    // folder's.
    std::vector<std::string> pending;
    pushComponents(pending, path);
    if (path.front() != '/') {
        // getcwd names the current folder without links, so its folders are judged as well.
        std::vector<char> current(4096);
        while (::getcwd(current.data(), current.size()) == nullptr) {
            if (errno != ERANGE)
                return false;
            current.resize(current.size() * 2);
        }
        if (current[0] != '/')
            return false;
        pushComponents(pending, current.data());
    }

    resolved.clear(); // the root
    bool atFile = false;
    int links = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.back());
        pending.pop_back();
        if (atFile)
            return false; // a file cannot hold anything
        if (component == ".")
            continue;
        if (component == "..") {
            // Every folder of `resolved` was judged on the way down.
            if (!resolved.empty())
                resolved.resize(resolved.rfind('/'));
            if (::lstat(resolved.empty() ? "/" : resolved.c_str(), &status) != 0)
                return false;
            continue;
        }
        const std::string entry = resolved + "/" + component;
        if (::lstat(entry.c_str(), &status) != 0)
            return false;
        if (S_ISLNK(status.st_mode)) {
            // A link's own mode bits mean nothing; its owner is who may change where it leads.
            std::string target;
            if (!ownedByUserOrRoot(status) || ++links > linkLimit || !readLink(entry, target) || target.empty())
                return false;
            if (target.front() == '/')
                resolved.clear();
            pushComponents(pending, target);
            continue;
        }
        resolved = entry;
        if (S_ISDIR(status.st_mode)) {
            if (!trustedFolder(status))
                return false;
        } else {
            atFile = true;
        }
    }
    if (resolved.empty())
        resolved = "/";
    return true;
}

} // namespace

bool isTrustedFile(const std::string& hostPath)
{
    std::string resolved;
    struct stat status;
    struct statfs system;
    return walkPath(hostPath, resolved, status) && trustedFileStatus(status)
           && ::statfs(resolved.c_str(), &system) == 0 && !madeUpByKernel(system)
           && !marked(::lgetxattr(resolved.c_str(), downloadMark, nullptr, 0));
}

std::intptr_t openTrustedFile(const std::string& hostPath)
{
    // The path is judged before the open, so that a device or a FIFO is never opened.
    std::string resolved;
    struct stat walked;
    if (!walkPath(hostPath, resolved, walked) || !trustedFileStatus(walked))
        return -1;
    const int handle = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (handle < 0)
        return -1;
    struct stat status;
    struct statfs system;
    const bool trusted = ::fstat(handle, &status) == 0 && trustedFileStatus(status) && status.st_dev == walked.st_dev
                         && status.st_ino == walked.st_ino && ::fstatfs(handle, &system) == 0
                         && !madeUpByKernel(system) && !marked(::fgetxattr(handle, downloadMark, nullptr, 0));
    if (!trusted) {
        ::close(handle);
        return -1;
    }
    return handle;
}

} // namespace platform
