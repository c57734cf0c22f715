// platform/parameters.cpp
// The program's parameters as argv holds them, the same on every host.
#include "platform/parameters.h"

#include "platform/hostLayer.h"

#include <cstring>

namespace platform {

namespace {
int argumentCount = 0;
char** argumentValues = nullptr;
} // namespace

void keepParameters(int argc, char** argv)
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
