// platform/environment.cpp
// The environment's names in the DOS view, and PATH as Windows reads it; the values come from the host.
#include "platform/environment.h"

#include "platform/hostLayer.h"
#include "text/textUtilities.h"

namespace platform {

std::string unquotedPathList(std::string_view value)
{
    std::string list;
    std::string folder;
    bool quoted = false;
    bool holdsSeparator = false;
    bool first = true;
    for (std::size_t at = 0; at <= value.size(); ++at) {
        const bool end = at == value.size();
        if (!end && value[at] == '"') {
            quoted = !quoted;
        } else if (!end && value[at] == ';' && quoted) {
            holdsSeparator = true;
        } else if (end || value[at] == ';') {
            if (!holdsSeparator) {
                list += (first ? "" : ";") + folder;
                first = false;
            }
            folder.clear();
            quoted = false;
            holdsSeparator = false;
        } else {
            folder += value[at];
        }
    }
    return list;
}

std::string environmentValue(const text::ScratchText& name)
{
    const std::string wanted = text::upperCase(name).str();
    // "=" cannot be part of a name; it would match the start of a value instead.
    if (wanted.empty() || wanted.find('=') != std::string::npos)
        return {};
    std::string value;
    if (!hostEnvironmentValue(wanted, value))
        return {};
    return wanted == "PATH" ? hostPathList(value) : value;
}

} // namespace platform
