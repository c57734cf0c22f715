// platform/windows/errorNumbers.cpp
// The Windows error code to DOS error number table; the low codes are DOS's own numbers.
#include "platform/windows/errorNumbers.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"

#include <windows.h>

namespace platform {

namespace {

// As on POSIX, whatever stops the caller from using an entry that is there is "access denied".
constexpr ErrorMapping errorTable[] = {
    {ERROR_FILE_NOT_FOUND, errorFileNotFound},
    {ERROR_PATH_NOT_FOUND, errorPathNotFound},
    {ERROR_INVALID_NAME, errorPathNotFound},
    {ERROR_BAD_PATHNAME, errorPathNotFound},
    {ERROR_DIRECTORY, errorPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, errorPathNotFound},
    {ERROR_INVALID_DRIVE, errorPathNotFound},
    {ERROR_BAD_NETPATH, errorPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, errorTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, errorAccessDenied},
    {ERROR_ALREADY_EXISTS, errorAccessDenied},
    {ERROR_FILE_EXISTS, errorAccessDenied},
    {ERROR_DIR_NOT_EMPTY, errorAccessDenied},
    {ERROR_SHARING_VIOLATION, errorAccessDenied},
    {ERROR_LOCK_VIOLATION, errorAccessDenied},
    {ERROR_WRITE_PROTECT, errorAccessDenied},
    {ERROR_CURRENT_DIRECTORY, errorAccessDenied},
    {ERROR_INVALID_HANDLE, errorInvalidHandle},
    {ERROR_NEGATIVE_SEEK, errorNegativeSeek},
    // Outside the record writes (where they are short writes) a full disk can only mean that
    // the entry could not be made or grown.
    {ERROR_DISK_FULL, errorShortWrite},
    {ERROR_HANDLE_DISK_FULL, errorShortWrite},
    {ERROR_FILE_TOO_LARGE, errorShortWrite},
};

} // namespace

std::uint16_t dosErrorNumber(unsigned long error, ErrorSubject subject)
{
    return mappedDosNumber(errorTable, static_cast<unsigned long>(error), ERROR_FILE_NOT_FOUND, subject);
}

bool isFullDisk(unsigned long error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

} // namespace platform
