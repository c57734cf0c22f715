// platform/posix/textFile.cpp
// Text files opened on POSIX descriptors (platform/textFile.cpp reads and closes them).
#include "platform/textFile.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <fcntl.h>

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

} // namespace platform
