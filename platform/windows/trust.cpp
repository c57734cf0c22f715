// platform/windows/trust.cpp
// The trust rule on Windows: no owner rule of the POSIX kind; a file that is there and no folder.
#include "platform/trust.h"

#include <windows.h>

namespace platform {

bool isTrustedFile(const std::string& hostPath)
{
    const DWORD attributes = ::GetFileAttributesA(hostPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::intptr_t openTrustedFile(const std::string& hostPath)
{
    HANDLE handle = ::CreateFileA(hostPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
