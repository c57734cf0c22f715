// platform/posix/parameters.cpp
// The process set up before anything else, and argv kept for the parameters.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/parameters.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A closed standard descriptor would be the number the next file opened gets: the console text
// would be written into that file (into the merged MESSAGES.DAT, say), and a child would take it
// for its input or its error output. In order from 0, so that each open gets the number missing.
void openClosedStandardDescriptors()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // Without /dev/null nothing the run wrote could be trusted to land where it belongs.
        if (::open("/dev/null", O_RDWR) != descriptor)
            ::_exit(1);
    }
}

} // namespace

void takeHostArguments(int&, char**&)
{
    // The bytes as the shell gave them are the names as the file system holds them.
}

void initParameters(int argc, char** argv)
{
    openClosedStandardDescriptors();
    keepParameters(argc, argv);
    // A reader that went away must not end the run half-way: a console write then fails, and
    // console writes are not tested. The children inherit it, so an archiver's write fails the
    // same way instead of ending it.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) must show as a short write, which DOS code knows how to
    // handle, instead of killing the program with SIGXFSZ in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
