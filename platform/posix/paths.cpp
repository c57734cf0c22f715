// platform/posix/paths.cpp
// DOS paths onto POSIX paths (separators and the case rule) and the current directory.
#include "platform/paths.h"

#include "platform/asciiCase.h"
#include "platform/hostLayer.h"

#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The entry of `directory` that equals `component` ignoring case, the first in byte order when
// several do; empty when none does or the directory cannot be read.
std::string caseVariant(const std::string& directory, std::string_view component)
{
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr)
        return {};
    std::string best;
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name(entry->d_name);
        if (equalIgnoringCase(name, component) && (best.empty() || name < best))
            best = name;
    }
    ::closedir(stream);
    return best;
}

} // namespace

std::string exactHostPath(std::string_view dosPath)
{
    std::string result(dosPath);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

std::string hostPath(std::string_view dosPath)
{
    std::string result;
    result.reserve(dosPath.size());
    // Once a component matches nothing, nothing below it can exist: the rest is kept as given
    // without another look at the disk.
    bool lookUp = true;
    std::size_t position = 0;
    while (position < dosPath.size()) {
        if (isSeparator(dosPath[position])) {
            result += '/';
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < dosPath.size() && !isSeparator(dosPath[end]))
            ++end;
        std::string_view component = dosPath.substr(position, end - position);
        position = end;
        if (!lookUp || component == "." || component == "..") {
            result += component;
            continue;
        }
        std::string directory = result;
        result += component;
        // The exact name is by far the common case: one lstat, no directory scan.
        struct stat status;
        if (::lstat(result.c_str(), &status) == 0)
            continue;
        int error = errno;
        if (error != ENOENT) {
            lookUp = false; // a file on the way, or no access: nothing to find below
            continue;
        }
        std::string variant = caseVariant(directory, component);
        if (variant.empty()) {
            lookUp = false;
            continue;
        }
        result.resize(directory.size());
        result += variant;
    }
    return result;
}

text::ScratchText expandFullPath(const text::ScratchText& name)
{
    std::string_view path = name.view();
    if (!path.empty() && isSeparator(path.front()))
        return joinFullPath({}, path);
    // Only a relative name needs the current directory.
    std::vector<char> directory(4096);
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
