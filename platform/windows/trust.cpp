// platform/windows/trust.cpp
// The trust rule on Windows: no owner rule of the POSIX kind; a file that is there, no folder or
// device, and no mark of a download on it.
#include "platform/trust.h"

#include "platform/windows/downloadMark.h"
#include "platform/windows/wideText.h"

#include <windows.h>

namespace platform {

bool isTrustedFile(const std::string& hostPath)
{
    std::wstring name;
    const DWORD attributes = widePath(hostPath, name) ? ::GetFileAttributesW(name.c_str()) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 && !carriesDownloadMark(hostPath);
}

std::intptr_t openTrustedFile(const std::string& hostPath)
{
    std::wstring name;
    if (!widePath(hostPath, name) || carriesDownloadMark(hostPath))
        return -1;
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

} // namespace platform
