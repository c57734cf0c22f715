// platform/windows/parameters.cpp
// The program's parameters, from argv as the runtime split the command line.
#include "platform/parameters.h"

#include "platform/hostLayer.h"

// The runtime must hand wildcards over as typed: Zorvak expands its own sources.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

void initParameters(int argc, char** argv)
{
    keepParameters(argc, argv);
}

} // namespace platform
