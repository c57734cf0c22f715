// platform/windows/wideText.cpp
// UTF-8 to the wide calls' UTF-16 and back, and the one check of a name before a file call.
#include "platform/windows/wideText.h"

#include "platform/hostNames.h"
#include "platform/unicodeText.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

bool toWide(std::string_view text, std::wstring& wide)
{
    std::u16string units;
    if (!utf16Of(text, units)) {
        wide.clear();
        return false;
    }
    wide.assign(units.begin(), units.end());
    return true;
}

std::string fromWide(std::wstring_view wide)
{
    return utf8Of(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

bool widePath(std::string_view path, std::wstring& wide)
{
    if (isPlainWindowsPath(path) && toWide(path, wide))
        return true;
    wide.clear();
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
}

} // namespace platform
