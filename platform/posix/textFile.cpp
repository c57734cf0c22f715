// platform/posix/textFile.cpp
// Text files opened and closed on POSIX descriptors.
#include "platform/textFile.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void openTextFile(TextFile& file, const text::ScratchText& path)
{
    if (file.handle >= 0)
        closeTextFile(file);
    file.filled = file.next = 0;
    file.ended = false;
    int handle = ::open(hostPath(path.view()).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
        file.ended = true;
        return;
    }
    file.handle = handle;
}

void closeTextFile(TextFile& file)
{
    if (file.handle < 0) {
        ioStatus = errorFileNotOpen;
        return;
    }
    ::close(static_cast<int>(file.handle));
    file.handle = -1;
    file.filled = file.next = 0;
    file.ended = true;
}

} // namespace platform
