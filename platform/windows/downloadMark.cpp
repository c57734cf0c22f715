// platform/windows/downloadMark.cpp
// Reading the Zone.Identifier stream that browsers and mail programs attach to what they save.
#include "platform/windows/downloadMark.h"

#include "platform/windows/wideText.h"
#include "platform/zoneIdentifier.h"

#include <windows.h>

namespace platform {

bool carriesDownloadMark(const std::string& hostPath)
{
    std::wstring name;
    if (!widePath(hostPath, name))
        return false;
    name += L":Zone.Identifier";
    HANDLE stream = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE)
        return false;
    // The stream is a few lines; the zone is on one of the first.
    char text[4096];
    DWORD got = 0;
    const bool read = ::ReadFile(stream, text, sizeof text, &got, nullptr) != 0;
    ::CloseHandle(stream);
    return read && zoneMarksDownload(zoneOfIdentifier(std::string_view(text, got)));
}

} // namespace platform
