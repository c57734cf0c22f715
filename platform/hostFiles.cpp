// platform/hostFiles.cpp
// The archivers' temporary files that a failure must take away, the same on every host.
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
