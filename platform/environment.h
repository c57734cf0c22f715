// platform/environment.h
// Environment lookup in the DOS view.
#pragma once

#include "text/boundedText.h"

#include <string>

namespace platform {

// The whole value of the variable (a PATH is often longer than any text holds); empty when it
// is not set. The name is turned into capitals (a to z only) and compared exactly. The value of
// PATH comes back with every ":" turned into ";", the DOS list separator.
std::string environmentValue(const text::ScratchText& name);

// The folders, as a ";" list, where a program named without a folder is looked for before the
// current folder and PATH: on Windows the running program's own folder, so the archivers shipped
// beside zorvak.exe win over one planted among the downloads in the current folder (Windows runs
// any .exe there); empty on POSIX, where the current folder is no download folder of its own.
text::ScratchText programFolders();

} // namespace platform
