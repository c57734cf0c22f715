// platform/windows/entryChecks.cpp
// File kinds and attributes, and the lock as a file that only this run may open.
// Windows only: no merge logic here.
#include "platform/entryChecks.h"

#include "platform/paths.h"
#include "platform/windows/wideText.h"

#include <string>
#include <windows.h>

namespace platform {

namespace {

HANDLE lockHandle = INVALID_HANDLE_VALUE;

} // namespace

EntryFacts entryFacts(const text::ScratchText& path)
{
    EntryFacts facts;
    std::wstring host;
    const DWORD attributes =
        widePath(hostPath(path.view()), host) ? ::GetFileAttributesW(host.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            facts.kind = EntryKind::file;
        return facts;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.kind = EntryKind::folder;
        facts.readable = true;
        // The read-only attribute of a folder says nothing about its entries.
        facts.writable = true;
        return facts;
    }
    facts.kind = EntryKind::file;
    facts.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    const HANDLE handle =
        ::CreateFileW(host.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    facts.readable = handle != INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE) {
        if (::GetFileType(handle) != FILE_TYPE_DISK) {
            facts.kind = EntryKind::other;
            facts.readable = false;
        }
        ::CloseHandle(handle);
    }
    return facts;
}

bool lockNewFile(const text::ScratchText& path)
{
    // Built whole: a new packet's name of 248 characters leaves no room in a text for the suffix.
    std::wstring host;
    if (!widePath(hostPath(std::string(path.view()) + ".!!!lock"), host))
        return true;   // no lock file can be named: the checks before have said what they can
    // Shared with nobody and deleted when closed: the system closes it when the run ends,
    // however it ends, so nothing stays behind.
    const HANDLE handle = ::CreateFileW(host.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() != ERROR_SHARING_VIOLATION;
    lockHandle = handle;
    return true;
}

void releaseNewFileLock()
{
    if (lockHandle == INVALID_HANDLE_VALUE)
        return;
    ::CloseHandle(lockHandle);
    lockHandle = INVALID_HANDLE_VALUE;
}

} // namespace platform
