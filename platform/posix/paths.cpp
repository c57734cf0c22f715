// platform/posix/paths.cpp
// DOS paths onto POSIX paths (separators and the case rule) and the current directory.
#include "platform/paths.h"

#include "platform/asciiCase.h"
#include "platform/caseIndex.h"
#include "platform/hostLayer.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The directories that the case rule read last, kept while only this process's own new record
// files change them: the index build creates one file for every conference in one directory, and
// reading the whole directory again for each would cost the square of their number. A child, a
// delete, a directory made or removed forget them; the modification time guards against others.
struct CaseIndex {
    bool kept = false;
    std::string directory;   // as the case rule names it: empty, or ending in "/"
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    unsigned long lastUse = 0;
    FoldedNames names;
};

// A few, so a path whose every component needs the case rule keeps each of its directories.
std::array<CaseIndex, 4> caseIndexes;
unsigned long caseIndexUses = 0;

bool statDirectory(const std::string& directory, struct stat& status)
{
    return ::stat(directory.empty() ? "." : directory.c_str(), &status) == 0;
}

bool unchanged(const CaseIndex& index, const struct stat& status)
{
    return index.device == status.st_dev && index.inode == status.st_ino
           && index.modified.tv_sec == status.st_mtim.tv_sec && index.modified.tv_nsec == status.st_mtim.tv_nsec;
}

void keepStamp(CaseIndex& index, const struct stat& status)
{
    index.device = status.st_dev;
    index.inode = status.st_ino;
    index.modified = status.st_mtim;
}

void forget(CaseIndex& index)
{
    index.kept = false;
    index.directory.clear();
    clearNames(index.names);
}

CaseIndex* keptIndex(const std::string& directory)
{
    for (CaseIndex& index : caseIndexes)
        if (index.kept && index.directory == directory)
            return &index;
    return nullptr;
}

// The entry of `directory` that equals `component` ignoring case, the first in byte order when
// several do; empty when none does or the directory cannot be read.
std::string caseVariant(const std::string& directory, std::string_view component)
{
    struct stat status;
    const bool stamped = statDirectory(directory, status);
    CaseIndex* index = keptIndex(directory);
    if (index != nullptr && stamped && unchanged(*index, status)) {
        index->lastUse = ++caseIndexUses;
        if (!mayHoldName(index->names, component))
            return {};
    }
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr)
        return {};
    if (index == nullptr) {
        index = &caseIndexes[0];
        for (CaseIndex& other : caseIndexes)
            if (!other.kept || other.lastUse < index->lastUse)
                index = &other;
    }
    forget(*index);
    std::string best;
    while (dirent* entry = ::readdir(stream)) {
        std::string_view name(entry->d_name);
        if (stamped)
            addName(index->names, name);
        if (equalIgnoringCase(name, component) && (best.empty() || name < best))
            best = name;
    }
    ::closedir(stream);
    if (stamped) {
        index->kept = true;
        index->directory = directory;
        index->lastUse = ++caseIndexUses;
        keepStamp(*index, status);
    }
    return best;
}

} // namespace

void forgetCaseIndex()
{
    for (CaseIndex& index : caseIndexes)
        if (index.kept)
            forget(index);
}

namespace {

// Which kept directories were unchanged when startOwnChange looked.
std::array<bool, std::tuple_size_v<decltype(caseIndexes)>> currentBeforeChange{};

} // namespace

void startOwnChange()
{
    for (std::size_t i = 0; i < caseIndexes.size(); ++i) {
        struct stat status;
        const CaseIndex& index = caseIndexes[i];
        currentBeforeChange[i] = index.kept && statDirectory(index.directory, status) && unchanged(index, status);
    }
}

void endOwnChange(const std::string& addedPath)
{
    for (std::size_t i = 0; i < caseIndexes.size(); ++i) {
        CaseIndex& index = caseIndexes[i];
        if (!index.kept)
            continue;
        struct stat status;
        if (currentBeforeChange[i] && statDirectory(index.directory, status))
            keepStamp(index, status);
        else
            forget(index);
    }
    if (!addedPath.empty())
        noteNewEntry(addedPath);
}

void noteNewEntry(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    CaseIndex* index = keptIndex(directory);
    if (index == nullptr)
        return;
    struct stat status;
    if (!statDirectory(directory, status)) {
        forget(*index);
        return;
    }
    addName(index->names, std::string_view(path).substr(directory.size()));
    keepStamp(*index, status);
}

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

std::string expandFullPath(const text::ScratchText& name)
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
