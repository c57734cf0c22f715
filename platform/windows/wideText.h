// platform/windows/wideText.h
// The wide texts of the Windows calls, from and to the program's UTF-8 (internal to platform/windows).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-16 of UTF-8 bytes; false when they are not UTF-8 (platform/unicodeText.h).
bool toWide(std::string_view text, std::wstring& wide);

// The UTF-8 of a text the system handed back.
std::string fromWide(std::wstring_view wide);

// The wide form of a host path for a call that takes it as a name; false, with the thread's
// last error ERROR_INVALID_NAME, when it is not UTF-8 or not a plain Windows path
// (platform/hostNames.h): no device, stream or trailing dot ever reaches a file call.
bool widePath(std::string_view path, std::wstring& wide);

} // namespace platform
