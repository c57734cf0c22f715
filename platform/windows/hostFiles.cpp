// platform/windows/hostFiles.cpp
// Files by host path for the archivers: listing, temporary files, rename, sync, delete.
// For the archivers only: hands them the Windows error code as it is, with its text; no DOS view here.
#include "platform/hostFiles.h"

#include "platform/hostLayer.h" // isSeparator, and the list of temporary files that removeTempFiles walks
#include "platform/hostNames.h"
#include "platform/windows/wideText.h"

#include <cstdint>
#include <string_view>
#include <windows.h>

namespace platform {

namespace {

// HostFile keeps the Windows handle as an integer; -1, which closeHostFile leaves behind, is
// INVALID_HANDLE_VALUE.
HANDLE handleOf(const HostFile& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

// An existing file, shared with every other user of it as under DOS.
HANDLE openExisting(const std::string& path, DWORD access)
{
    std::wstring name;
    return widePath(path, name) ? ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                : INVALID_HANDLE_VALUE;
}

// To be called before any other system call, a CloseHandle included, because that call may replace
// the code.
HostError lastError()
{
    return static_cast<HostError>(::GetLastError());
}

} // namespace

std::uint64_t hostTempEntropy()
{
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    // The shift puts the low 24 bits of the process id into the top 24 bits of the result, so two
    // processes that read the same counter value still get different numbers unless those bits
    // agree.
    return static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40);
}

std::string hostErrorText(HostError error)
{
    if (error == notRegularFile)
        return "not a regular file";
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // no arguments are passed for them.
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                        | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                    nullptr);
    std::string message = length > 0 && text != nullptr ? fromWide(std::wstring_view(text, length)) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", which a caller can set inside its own sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'
                                || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

HostStatus hostStatus(const std::string& path)
{
    HostStatus result;
    // A device name, or one Windows would change, is no file of that name, whatever it reaches.
    std::wstring name;
    if (!widePath(path, name)) {
        result.kind = toWide(path, name) && ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES
                          ? HostKind::other
                          : HostKind::missing;
        return result;
    }
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return result;
    result.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostKind::directory
                  : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? HostKind::other
                                                                : HostKind::regularFile;
    // Access 0 is enough to query the identity without reading the contents, and
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened at all. If the open or the
    // query fails, the kind still stands and `id` keeps its initial value.
    HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE) {
        if (::GetFileInformationByHandle(handle, &info))
            result.id = {info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        ::CloseHandle(handle);
    }
    return result;
}

// Calls `take` once for each visible entry, subfolders included, in the order the file system
// gives them. The name points into a string that lives for one pass of the loop, so a callback
// that wants to keep it must copy it.
HostError walkDirectory(const std::string& directory, TakeName take, void* context)
{
    std::wstring query;
    HANDLE walk = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW entry;
    // The directory is checked as a name; the "*" after it is the search's own.
    if (widePath(directory, query) && toWide(joinHostPath(directory, "*"), query))
        walk = ::FindFirstFileW(query.c_str(), &entry);
    if (walk == INVALID_HANDLE_VALUE) {
        HostError error = lastError();
        // No match at all is an empty listing, not a failure: the root of an empty drive has not
        // even "." and "..".
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    do {
        const std::string found = fromWide(entry.cFileName);
        const std::string_view name(found);
        // The hidden ones include the temporary files of a run that a crash cut short.
        if (name != "." && name != ".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0)
            take(context, name);
    } while (::FindNextFileW(walk, &entry));
    // Taken before FindClose can change it. ERROR_NO_MORE_FILES is the normal end; with another
    // code the names already handed to `take` are an incomplete listing.
    HostError error = lastError();
    ::FindClose(walk);
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

HostError checkHostName(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    std::string_view name = std::string_view(path).substr(separator == std::string::npos ? 0 : separator + 1);
    // "C:NAME" alone is a name on drive C:, not in the current folder.
    if (separator == std::string::npos && name.size() >= 2 && name[1] == ':')
        return ERROR_INVALID_NAME;
    std::wstring wide;
    if (!widePath(path, wide))
        return ERROR_INVALID_NAME;
    if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    const HostError error = lastError();
    // A name that is merely absent is usable, so it passes; a missing folder on the way gives
    // ERROR_PATH_NOT_FOUND and is reported.
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
}

// `file` is set only on success and `taken` only on failure, where it tells a name already in use
// from other errors. The file starts out hidden, so walkDirectory skips it until hostRenameFile
// clears the attribute.
HostError hostCreateNewFile(const std::string& path, HostFile& file, bool& taken)
{
    // CREATE_NEW: never write into a file that exists.
    std::wstring name;
    HANDLE handle = widePath(path, name) ? ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr)
                                         : INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE) {
        file.handle = reinterpret_cast<std::intptr_t>(handle);
        return 0;
    }
    const HostError error = lastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return error;
}

HostError openHostFileForReading(const std::string& path, HostFile& file, std::uint64_t& size)
{
    HANDLE handle = openExisting(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    // Devices and pipes can be opened by name too, but have no fixed length to report, so only
    // disk files pass.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return notRegularFile;
    }
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(handle, &length)) {
        const HostError error = lastError();
        ::CloseHandle(handle);
        return error;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

HostError hostFileFacts(HostFile& file, HostFileFacts& facts)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILETIME local{};
    SYSTEMTIME time{};
    // Each call feeds the next, and `facts` is filled only once all three have succeeded. The time
    // is converted to local time before it is split into fields.
    if (!::GetFileInformationByHandle(handleOf(file), &info) || !::FileTimeToLocalFileTime(&info.ftLastWriteTime, &local)
        || !::FileTimeToSystemTime(&local, &time))
        return lastError();
    // Octal, in the Unix manner: 0100000 marks a regular file, and 0444 or 0666 gives everyone
    // read or read and write access. The read-only attribute is the only thing that chooses
    // between them.
    facts.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0100444 : 0100666;
    facts.year = time.wYear;
    facts.month = time.wMonth;
    facts.day = time.wDay;
    facts.hour = time.wHour;
    facts.minute = time.wMinute;
    facts.second = time.wSecond;
    return 0;
}

HostError copyHostPermissions(const std::string&, HostFile&)
{
    return 0;
}

HostError closeHostFile(HostFile& file)
{
    if (file.handle < 0)
        return ERROR_INVALID_HANDLE;
    HostError error = ::CloseHandle(handleOf(file)) ? 0 : lastError();
    // Cleared even when closing failed, so a second call returns ERROR_INVALID_HANDLE and cannot
    // close a handle the system has since given to something else.
    file.handle = -1;
    return error;
}

HostError syncHostFile(const std::string& path)
{
    // FlushFileBuffers needs write access. A handle from hostCreateNewFile does not share writing,
    // so it must be closed first, or this open fails with a sharing violation.
    HANDLE handle = openExisting(path, GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    HostError error = ::FlushFileBuffers(handle) ? 0 : lastError();
    ::CloseHandle(handle);
    return error;
}

HostError syncHostDirectory(const std::string&)
{
    // Windows writes a directory's entries through with the rename itself.
    return 0;
}

// Without `replace` an existing target makes the move fail and stays as it is. Copying is not
// allowed either, so a move to another volume fails.
HostError hostRenameFile(const std::string& from, const std::string& to, bool replace)
{
    std::wstring source;
    std::wstring target;
    if (!widePath(from, source) || !widePath(to, target)
        || !::MoveFileExW(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return lastError();
    // The temporary file was hidden; the file in its place is not.
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        // Only the hidden bit goes: hidden plus archive (0x22) becomes archive (0x20). A file that
        // was hidden and nothing else is left with 0, and FILE_ATTRIBUTE_NORMAL is set instead.
        // The result is not checked, since the rename has already taken place.
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        ::SetFileAttributesW(target.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    }
    return 0;
}

void settleTimeZone()
{
    // The Windows runtime reads the zone from the system once by itself.
}

HostError hostRemoveFile(const std::string& path, bool& gone)
{
    std::wstring name;
    const HostError error = widePath(path, name) && ::DeleteFileW(name.c_str()) ? 0 : lastError();
    // A file that was not there counts as gone although its error is still returned, so a caller
    // that only wants it away looks at `gone`. A missing folder (ERROR_PATH_NOT_FOUND) does not
    // count.
    gone = error == 0 || error == ERROR_FILE_NOT_FOUND;
    return error;
}

} // namespace platform
