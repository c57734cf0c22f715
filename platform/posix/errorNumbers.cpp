// platform/posix/errorNumbers.cpp
// The errno to DOS error number table.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/posix/errorNumbers.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"

#include <cerrno>

namespace platform {

namespace {

// DOS knows far fewer reasons than POSIX: whatever stops the caller from using an entry that is
// there becomes "access denied", as DOS reports it for a read-only file or a non-empty directory.
constexpr ErrorMapping errorTable[] = {
    {ENOENT, errorFileNotFound},
    {ENOTDIR, errorPathNotFound},
    {ENAMETOOLONG, errorPathNotFound},
    {ELOOP, errorPathNotFound},
    {EMFILE, errorTooManyOpenFiles},
    {ENFILE, errorTooManyOpenFiles},
    {EEXIST, errorAccessDenied},
    {ENOTEMPTY, errorAccessDenied},
    {EISDIR, errorAccessDenied},
    {EROFS, errorAccessDenied},
    {EACCES, errorAccessDenied},
    {EPERM, errorAccessDenied},
    {EBUSY, errorAccessDenied},
    {ETXTBSY, errorAccessDenied},
    {EBADF, errorInvalidHandle},
    // Outside the record writes (where they are short writes) a full disk or a size limit can
    // only mean that the entry could not be made or grown.
    {ENOSPC, errorShortWrite},
    {EFBIG, errorShortWrite},
    {EDQUOT, errorShortWrite},
};

} // namespace

std::uint16_t dosErrorNumber(int error, ErrorSubject subject)
{
    return mappedDosNumber(errorTable, static_cast<unsigned long>(error), ENOENT, subject);
}

} // namespace platform
