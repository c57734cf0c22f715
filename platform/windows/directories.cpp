// platform/windows/directories.cpp
// Making and removing directories, deleting and renaming files, with DOS error numbers in ioStatus.
#include "platform/directories.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/recordFile.h"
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

void makeDirectory(const text::ScratchText& path)
{
    settleRecordFiles();
    std::wstring name;
    keepFailure(widePath(hostPath(path.view()), name) && ::CreateDirectoryW(name.c_str(), nullptr),
                ErrorSubject::directory);
}

void removeDirectory(const text::ScratchText& path)
{
    settleRecordFiles();
    std::wstring name;
    keepFailure(widePath(hostPath(path.view()), name) && ::RemoveDirectoryW(name.c_str()), ErrorSubject::directory);
}

void deleteFile(const text::ScratchText& path)
{
    settleRecordFiles();
    std::wstring name;
    keepFailure(widePath(hostPath(path.view()), name) && ::DeleteFileW(name.c_str()), ErrorSubject::file);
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

void renameFile(const text::ScratchText& from, const text::ScratchText& to)
{
    settleRecordFiles();
    const int error = renameWithoutReplacing(hostPath(from.view()), hostPath(to.view()));
    if (error != 0)
        ioStatus = dosErrorNumber(static_cast<unsigned long>(error), ErrorSubject::file);
}

} // namespace platform
