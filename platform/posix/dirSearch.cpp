// platform/posix/dirSearch.cpp
// DOS directory search over a POSIX directory: the entries and their attributes.
#include "platform/dirSearch.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The DOS attributes of an entry with POSIX status `status` and name `name`. Anything that is
// neither a file nor a directory (a device, a pipe, a socket) counts as a system entry, so that
// the ordinary searches never hand one out to be opened.
std::uint8_t dosAttributes(const struct stat& status, std::string_view name)
{
    std::uint8_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= attributeDirectory;
    else if (!S_ISREG(status.st_mode))
        attributes |= attributeSystem;
    if ((status.st_mode & S_IWUSR) == 0)
        attributes |= attributeReadOnly;
    if (!name.empty() && name.front() == '.' && !isDotEntry(name))
        attributes |= attributeHidden;
    return attributes;
}

} // namespace

const std::string_view hostDirectoryEnds = "\\/";

bool hostExactEntry(std::string_view pattern, std::string_view name, std::vector<SearchMatch>& matches)
{
    struct stat status;
    if (::stat(exactHostPath(pattern).c_str(), &status) != 0)
        return false;
    matches.push_back({std::string(name), dosAttributes(status, name)});
    return true;
}

bool hostIsDirectory(const std::string& directory)
{
    struct stat status;
    return ::stat(directory.empty() ? "." : directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool hostFindEntries(const std::string& directory, std::string_view pattern, std::string_view namePattern,
                     std::vector<SearchMatch>& matches)
{
    struct stat status;
    if (!hasWildcard(namePattern)) {
        // One name: the case rule finds it without reading the whole directory.
        std::string path = hostPath(pattern);
        std::string found = path.substr(directory.size());
        if (::stat(path.c_str(), &status) == 0 && matchesDosPattern(namePattern, found))
            matches.push_back({found, dosAttributes(status, found)});
        return true;
    }
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr)
        return false;
    std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + '/';
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name(entry->d_name);
        if (isDotEntry(name) || !matchesDosPattern(namePattern, name))
            continue;
        // stat follows a link to what it names; a dangling link is no entry DOS could use.
        if (::stat((prefix + entry->d_name).c_str(), &status) == 0)
            matches.push_back({std::string(name), dosAttributes(status, name)});
    }
    ::closedir(stream);
    return true;
}

bool hostAttributes(const std::string& host, std::uint8_t& attributes)
{
    struct stat status;
    if (::stat(host.c_str(), &status) != 0)
        return false;
    std::string_view name(host);
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    attributes = dosAttributes(status, name);
    return true;
}

bool sameFile(const text::ScratchText& first, const text::ScratchText& second)
{
    struct stat a;
    struct stat b;
    return ::stat(hostPath(first.view()).c_str(), &a) == 0 && ::stat(hostPath(second.view()).c_str(), &b) == 0
           && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace platform
