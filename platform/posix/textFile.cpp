// platform/posix/textFile.cpp
// The open of a text file on a POSIX descriptor (platform/textFile.cpp reads and closes it).
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <fcntl.h>

namespace platform {

std::intptr_t hostOpenForReading(const std::string& path)
{
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
        return -1;
    }
    return handle;
}

} // namespace platform
