// platform/trust.h
// The trust rule: which archivers Zorvak may run and which zorvak.cfg it may read.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The mark a browser leaves on what it saves (on POSIX an extended attribute; the file system
// may not hold any, and then nothing is marked).
inline constexpr const char* downloadMark = "user.xdg.origin.url";

// True when the file at the host path may be run as an archiver or read as zorvak.cfg: a regular
// file that carries no mark of a download and, on POSIX, that nobody but the user and root can
// have put there or changed. That is: the file, every link on the way to it and every folder on
// its path up to the root are owned by the user or by root, and neither the file nor a folder is
// writable by group or others, except a folder with the sticky bit (such as /tmp), where others
// cannot rename or remove what the user or root owns. A file the kernel makes up as it is read
// (/proc, /sys) is no regular file. So what the check found stays where it is until the user or
// root changes it: running the same path later runs the file checked. Touches no status.
bool isTrustedFile(const std::string& hostPath);

// Opens the file at the host path for reading when it is trusted, the checks that concern the
// file itself made on the open handle, so that a link swapped after the check cannot hand over
// another file; the handle (to be closed with the host's close), or -1 when the file is not
// trusted or cannot be opened. Touches no status.
std::intptr_t openTrustedFile(const std::string& hostPath);

} // namespace platform
