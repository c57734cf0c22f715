// platform/hostFiles.cpp
// The archivers' host services the same on every host: file kinds, same files, temporary files.
#include "platform/hostFiles.h"

#include "platform/hostLayer.h"

#include <algorithm>

namespace platform {

namespace {

// Made on first use, not by a global constructor.
std::vector<std::string>& enteredTempFiles()
{
    static std::vector<std::string> files;
    return files;
}

} // namespace

HostKind hostKind(const std::string& path)
{
    return hostStatus(path).kind;
}

bool sameHostFile(const std::string& first, const std::string& second)
{
    const HostStatus a = hostStatus(first);
    const HostStatus b = hostStatus(second);
    return a.kind != HostKind::missing && b.kind != HostKind::missing && a.id == b.id;
}

void enterTempFile(const std::string& path)
{
    enteredTempFiles().push_back(path);
}

void forgetTempFile(const std::string& path)
{
    std::vector<std::string>& files = enteredTempFiles();
    const auto found = std::find(files.begin(), files.end(), path);
    if (found != files.end())
        files.erase(found);
}

void removeTempFiles()
{
    // Taken out first: each removal would otherwise change the list being walked.
    std::vector<std::string> files;
    files.swap(enteredTempFiles());
    for (const std::string& path : files)
        removeHostFile(path);
}

} // namespace platform
