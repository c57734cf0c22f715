// platform/posix/environment.cpp
// The environment's values, PATH with the POSIX list separator.
#include "platform/environment.h"

#include "platform/hostLayer.h"

#include <cstring>
#include <string>
#include <unistd.h> // environ

namespace platform {

bool hostEnvironmentValue(const std::string& name, std::string& value)
{
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* variable = *entry;
        // The '=' test straight after the name stops a match on a longer variable: "PATH" does not
        // match "PATHEXT=x", whose fifth character is 'E'.
        if (std::strncmp(variable, name.data(), name.size()) == 0 && variable[name.size()] == '=') {
            value = variable + name.size() + 1;
            return true;
        }
    }
    return false;
}

// Works on its own copy, so "/bin:/usr/bin" comes back as "/bin;/usr/bin"; empty entries stay.
std::string hostPathList(std::string value)
{
    for (char& c : value)
        if (c == ':')
            c = ';';
    return value;
}

text::ScratchText programFolders()
{
    return {};
}

} // namespace platform
