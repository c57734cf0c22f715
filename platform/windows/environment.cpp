// platform/windows/environment.cpp
// Environment lookup: Windows names ignore case and PATH is a ";" list already.
#include "platform/environment.h"

#include "text/textUtilities.h"

#include <string>
#include <windows.h>

namespace platform {

text::ScratchText environmentValue(const text::ScratchText& name)
{
    const std::string wanted = text::upperCase(name).str();
    if (wanted.empty() || wanted.find('=') != std::string::npos)
        return {};
    std::string value(256, '\0');
    for (;;) {
        DWORD length = ::GetEnvironmentVariableA(wanted.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // Zero stands for an unset variable and for an empty one; both give an empty result.
        if (length == 0)
            return {};
        // A fit returns the length without its null, otherwise the size needed with it: 300
        // characters return 301, then 300 on the second pass.
        if (length < value.size()) {
            value.resize(length);
            return text::ScratchText(value);
        }
        value.resize(length);
    }
}

} // namespace platform
