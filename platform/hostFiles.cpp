// platform/hostFiles.cpp
// The archivers' host services the same on every host: file kinds, same files, temporary files.
#include "platform/hostFiles.h"

#include "platform/hostLayer.h"

#include <unordered_set>

namespace platform {

namespace {

// Made on first use, not by a global constructor. A set: an extraction of many files forgets
// each one at its rename, and a list would be searched and shifted for every one of them.
std::unordered_set<std::string>& enteredTempFiles()
{
    static std::unordered_set<std::string> files;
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

std::string tempFileName(std::uint64_t entropy, unsigned attempt)
{
    static std::uint64_t counter = 0;
    std::uint64_t mix = entropy ^ (++counter * 0x9E3779B97F4A7C15ull) ^ attempt;
    char digits[17];
    for (int i = 15; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[mix & 0xF];
        mix >>= 4;
    }
    digits[16] = '\0';
    return std::string(".zvk") + digits + ".tmp";
}

void enterTempFile(const std::string& path)
{
    enteredTempFiles().insert(path);
}

void forgetTempFile(const std::string& path)
{
    enteredTempFiles().erase(path);
}

void removeTempFiles()
{
    // Taken out first: each removal would otherwise change the list being walked.
    std::unordered_set<std::string> files;
    files.swap(enteredTempFiles());
    for (const std::string& path : files)
        removeHostFile(path);
}

} // namespace platform
