// platform/posix/environment.cpp
// Environment lookup, with PATH handed back as a DOS list.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/environment.h"

#include "text/textUtilities.h"

#include <cstring>
#include <string>
#include <unistd.h> // environ

namespace platform {

std::string environmentValue(const text::ScratchText& name)
{
    const std::string wanted = text::upperCase(name).str();
    // "=" cannot be part of a name; it would match the start of a value instead.
    if (wanted.empty() || wanted.find('=') != std::string::npos)
        return {};

    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* variable = *entry;
        if (std::strncmp(variable, wanted.data(), wanted.size()) != 0 || variable[wanted.size()] != '=')
            continue;
        std::string value(variable + wanted.size() + 1);
        if (wanted == "PATH")
            for (char& c : value)
                if (c == ':')
                    c = ';';
        return value;
    }
    return {};
}

text::ScratchText programFolders()
{
    return {};
}

} // namespace platform
