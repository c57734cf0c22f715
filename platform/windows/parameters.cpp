// platform/windows/parameters.cpp
// The program's parameters, from argv as the runtime split the command line.
#include "platform/parameters.h"

#include <cstring>

// The runtime must hand wildcards over as typed: Zorvak expands its own sources.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {
int argumentCount = 0;
char** argumentValues = nullptr;
} // namespace

void initParameters(int argc, char** argv)
{
    argumentCount = argc;
    argumentValues = argv;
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
