// platform/windows/dirSearch.cpp
// DOS directory search over FindFirstFile/FindNextFile: the entries and their attributes.
#include "platform/dirSearch.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/windows/wideText.h"

#include <windows.h>

namespace platform {

namespace {

// The DOS bits of the entry's attributes; devices and the like count as system entries.
std::uint8_t dosAttributes(DWORD attributes)
{
    constexpr DWORD dosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                              | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
    std::uint8_t result = static_cast<std::uint8_t>(attributes & dosBits);
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        result |= attributeSystem;
    return result;
}

bool isDirectory(const std::string& path)
{
    std::wstring name;
    DWORD attributes = widePath(path.empty() ? "." : path, name) ? ::GetFileAttributesW(name.c_str())
                                                                : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The attributes of what the path reaches; what a name that is no plain Windows path reaches
// (a device, a stream) is no file of that name, so it shows as a device.
DWORD attributesOf(const std::string& path)
{
    std::wstring name;
    if (widePath(path, name))
        return ::GetFileAttributesW(name.c_str());
    if (!toWide(path, name))
        return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_DEVICE
                                                                         : INVALID_FILE_ATTRIBUTES;
}

} // namespace

// A drive ("C:") ends the directory part too.
const std::string_view hostDirectoryEnds = "\\/:";

// A name is found as Windows finds it, in the entry's own case, by the search below.
bool hostExactEntry(std::string_view, std::string_view, std::vector<SearchMatch>&)
{
    return false;
}

bool hostIsDirectory(const std::string& directory)
{
    return isDirectory(directory);
}

bool hostFindEntries(const std::string& directory, std::string_view, std::string_view namePattern,
                     std::vector<SearchMatch>& matches)
{
    // Every entry, matched here against its long name: the system's own wildcards would also
    // match the short 8.3 names ("*.qwk" would find "a.qwkx").
    std::wstring query;
    const bool usable = widePath(hasWildcard(namePattern) ? directory : directory + std::string(namePattern), query);
    if (hasWildcard(namePattern))
        query += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE walk = usable ? ::FindFirstFileW(query.c_str(), &entry) : INVALID_HANDLE_VALUE;
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            const std::string found = fromWide(entry.cFileName);
            std::string_view name(found);
            if (isDotEntry(name))
                continue;
            // A plain name is the one entry Windows found for it, in its own case.
            if (hasWildcard(namePattern) && !matchesDosPattern(namePattern, name))
                continue;
            matches.push_back({std::string(name), dosAttributes(entry.dwFileAttributes)});
        } while (::FindNextFileW(walk, &entry));
        ::FindClose(walk);
    }
    return true;
}

bool hostAttributes(const std::string& host, std::uint8_t& attributes)
{
    DWORD found = attributesOf(host);
    if (found == INVALID_FILE_ATTRIBUTES)
        return false;
    attributes = dosAttributes(found);
    return true;
}

bool sameFile(const text::ScratchText& first, const text::ScratchText& second)
{
    auto identity = [](const text::ScratchText& path, BY_HANDLE_FILE_INFORMATION& info) {
        std::wstring name;
        HANDLE handle = widePath(hostPath(path.view()), name)
                            ? ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                            : INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        bool known = ::GetFileInformationByHandle(handle, &info) != 0;
        ::CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return identity(first, a) && identity(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber
           && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace platform
