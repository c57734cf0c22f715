// platform/windows/textFile.cpp
// Text files opened on Windows file handles (platform/textFile.cpp reads and closes them).
#include "platform/textFile.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/windows/errorNumbers.h"

#include <windows.h>

namespace platform {

void openTextFile(TextFile& file, const text::ScratchText& path)
{
    if (file.handle >= 0)
        closeTextFile(file);
    file.filled = file.next = 0;
    file.ended = false;
    HANDLE handle = ::CreateFileA(hostPath(path.view()).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
        file.ended = true;
        return;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
}

} // namespace platform
