// platform/directories.h
// Making and removing a directory, deleting and renaming a file.
#pragma once

#include "text/boundedText.h"

namespace platform {

// Each stores its DOS error number in ioStatus on failure (5 when the entry exists already or a
// directory is not empty, 3 when a directory on the way is missing) and leaves it alone otherwise.
void makeDirectory(const text::ScratchText& path);
void removeDirectory(const text::ScratchText& path);
void deleteFile(const text::ScratchText& path);
// Renames within one directory's file system, atomically, as DOS does: an existing `to` is never
// replaced (5), and a missing `from` leaves nothing changed (2).
void renameFile(const text::ScratchText& from, const text::ScratchText& to);

} // namespace platform
