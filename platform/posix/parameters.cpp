// platform/posix/parameters.cpp
// The program's parameters, straight from argv.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/parameters.h"

#include <csignal>
#include <cstring>

namespace platform {

namespace {
int argumentCount = 0;
char** argumentValues = nullptr;
} // namespace

void initParameters(int argc, char** argv)
{
    argumentCount = argc;
    argumentValues = argv;
    // A file-size limit (ulimit -f) must show as a short write, which DOS code knows how to
    // handle, instead of killing the program with SIGXFSZ in the middle of a file.
    std::signal(SIGXFSZ, SIG_IGN);
}

int parameterCount()
{
    return argumentCount > 0 ? argumentCount - 1 : 0;
}

std::string_view wholeParameter(int n)
{
    if (n < 0 || n >= argumentCount || argumentValues == nullptr || argumentValues[n] == nullptr)
        return {};
    return std::string_view(argumentValues[n], std::strlen(argumentValues[n]));
}

text::ScratchText parameter(int n)
{
    return text::ScratchText(wholeParameter(n));
}

} // namespace platform
