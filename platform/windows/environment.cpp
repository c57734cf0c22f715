// platform/windows/environment.cpp
// Environment lookup: Windows names ignore case and PATH is a ";" list already.
#include "platform/environment.h"

#include "platform/windows/wideText.h"
#include "text/textUtilities.h"

#include <string>
#include <windows.h>

namespace platform {

namespace {

// PATH as Windows reads it: a folder may stand between double quotes (one with a blank often
// does), which are no part of its name. A ";" inside them cannot be told from a separator in the
// list handed back, so such a folder is left out rather than split into two that do not exist.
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

} // namespace

std::string environmentValue(const text::ScratchText& name)
{
    const std::string wanted = text::upperCase(name).str();
    std::wstring wideName;
    if (wanted.empty() || wanted.find('=') != std::string::npos || !toWide(wanted, wideName))
        return {};
    std::wstring value(256, L'\0');
    for (;;) {
        DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return {};
        if (length < value.size()) {
            value.resize(length);
            const std::string text = fromWide(value);
            return wanted == "PATH" ? unquotedPathList(text) : text;
        }
        value.resize(length);
    }
}

text::ScratchText programFolders()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string program = fromWide(path);
    const std::size_t separator = program.find_last_of("\\/");
    // A folder that no text holds whole would be some other folder; ";" would split it.
    if (separator == std::string::npos || separator >= text::scratchCapacity || program.find(';') < separator)
        return {};
    return text::ScratchText(program.substr(0, separator + 1));
}

} // namespace platform
