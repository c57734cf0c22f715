// platform/hostNames.h
// Which base names the host can hold as a plain file: the same rule on every host, so it is
// tested on Linux too, applied where the host has devices and streams in its name space.
#pragma once

#include <string_view>

namespace platform {

// True when `name` (one component, no separator) names a plain file on Windows: not empty, not
// "." or "..", no ":" (a stream, or a drive), no trailing dot or blank (the host drops them and
// reaches another name), no control character or one of < > " | ? * / \, and not a device name
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, ignoring case, with any extension: NUL.QWK is NUL;
// CONIN$ and CONOUT$ as they stand).
bool isPlainWindowsName(std::string_view name);

// True when the path reaches on Windows the file it spells: after a drive ("C:") if any, every
// component is empty (a doubled separator, or the "\\" of a network path), "." or ".." or a
// plain name; so no device, no stream and no "\\.\" or "\\?\" path, which the system would
// take for something else. The one rule of the Windows host layer for every name it uses.
bool isPlainWindowsPath(std::string_view path);

// The rule of the host this program was built for. POSIX holds every name but the empty one,
// "." and "..", and names with "/" or a zero byte.
bool isPlainFileName(std::string_view name);

} // namespace platform
