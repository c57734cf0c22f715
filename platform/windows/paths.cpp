// platform/windows/paths.cpp
// DOS paths are Windows paths already: "/" becomes "\", names are found as Windows finds them.
#include "platform/paths.h"

#include "platform/hostLayer.h"
#include "platform/windows/wideText.h"

#include <string>
#include <windows.h>

namespace platform {

// Windows ignores case itself: there is no case rule and so no names to keep.
void noteNewEntry(const std::string&) {}
void forgetCaseIndex() {}
void startOwnChange() {}
void endOwnChange(const std::string&) {}

const char hostSeparator = '\\';

std::string hostPath(std::string_view dosPath)
{
    // The file system ignores case itself; there is nothing to look up.
    return exactHostPath(dosPath);
}

std::string expandFullPath(const text::ScratchText& name)
{
    // Drive letters and drive-relative names ("C:x", "\x") are the system's to resolve.
    std::string path = name.length == 0 ? std::string(".\\") : exactHostPath(name.view());
    std::wstring wide;
    if (!toWide(path, wide))
        return joinFullPath({}, path); // not UTF-8: no name the system holds, resolved as text alone
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return joinFullPath({}, path); // a name the system refuses: resolved as text alone
        if (length < full.size()) {
            full.resize(length);
            return fromWide(full);
        }
        full.resize(length);
    }
}

} // namespace platform
