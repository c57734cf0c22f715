// platform/windows/directories.cpp
// The system calls that make and remove directories, delete and rename files, with DOS error numbers in ioStatus.
#include "platform/directories.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/windows/errorNumbers.h"
#include "platform/windows/wideText.h"

#include <windows.h>

namespace platform {

namespace {

// A call's result: on failure its code, taken at once, becomes the DOS number in ioStatus.
void keepFailure(BOOL succeeded, ErrorSubject subject)
{
    if (!succeeded) {
        DWORD error = ::GetLastError();
        ioStatus = dosErrorNumber(error, subject);
    }
}

} // namespace

void hostMakeDirectory(const std::string& path)
{
    std::wstring name;
    keepFailure(widePath(path, name) && ::CreateDirectoryW(name.c_str(), nullptr), ErrorSubject::directory);
}

void hostRemoveDirectory(const std::string& path)
{
    std::wstring name;
    keepFailure(widePath(path, name) && ::RemoveDirectoryW(name.c_str()), ErrorSubject::directory);
}

void hostDeleteFile(const std::string& path)
{
    std::wstring name;
    keepFailure(widePath(path, name) && ::DeleteFileW(name.c_str()), ErrorSubject::file);
}

int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing `to` makes the move fail and stays.
    std::wstring source;
    std::wstring target;
    return widePath(from, source) && widePath(to, target) && ::MoveFileExW(source.c_str(), target.c_str(), 0)
               ? 0
               : static_cast<int>(::GetLastError());
}

} // namespace platform
