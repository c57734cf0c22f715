// platform/windows/environment.cpp
// The environment's values (Windows names ignore case), and the running program's folder.
#include "platform/environment.h"

#include "platform/hostLayer.h"
#include "platform/windows/wideText.h"
#include "text/textUtilities.h"

#include <string>
#include <windows.h>

namespace platform {

// False covers an unset name and also an empty value, since both make the system return 0; `value`
// is then left as it was.
bool hostEnvironmentValue(const std::string& name, std::string& value)
{
    std::wstring wideName;
    if (!toWide(name, wideName))
        return false;
    std::wstring wide(256, L'\0');
    for (;;) {
        DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0)
            return false;
        // A length that fits excludes the terminator, one that doesn't includes it: 300 characters
        // give 301 on the first pass and 300 on the second, which ends the loop.
        if (length < wide.size()) {
            wide.resize(length);
            value = fromWide(wide);
            return true;
        }
        wide.resize(length);
    }
}

std::string hostPathList(std::string value)
{
    return unquotedPathList(value);
}

text::ScratchText programFolders()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path cut short returns exactly the buffer's size, with no hint of the size needed, so
        // the buffer doubles.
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
    // The separator stays on: "C:\tools\x.exe" gives "C:\tools\".
    return text::ScratchText(program.substr(0, separator + 1));
}

} // namespace platform
