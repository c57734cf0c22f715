// platform/windows/textFile.cpp
// The open of a text file on a Windows file handle (platform/textFile.cpp reads and closes it).
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/windows/errorNumbers.h"
#include "platform/windows/wideText.h"

#include <windows.h>

namespace platform {

std::intptr_t hostOpenForReading(const std::string& path)
{
    std::wstring name;
    HANDLE handle = widePath(path, name) ? ::CreateFileW(name.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                         : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

} // namespace platform
