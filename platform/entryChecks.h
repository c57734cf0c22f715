// platform/entryChecks.h
// What the checks before a run's first extraction ask of the host: the files it reads and the
// one it makes, and the lock that keeps two runs from making the same file at once.
#pragma once

#include "text/boundedText.h"

namespace platform {

enum class EntryKind { missing, file, folder, other };

struct EntryFacts {
    EntryKind kind = EntryKind::missing;
    // A file: it opens for reading (a FIFO or a device is never opened). A folder: its entries
    // can be listed.
    bool readable = false;
    // A file: it has a write permission and this process may write it (on Windows: it has no
    // read-only attribute). A folder: this process may make and remove entries in it.
    bool writable = false;
};

// What the DOS path names, by the case rule, symbolic links followed. An entry that cannot be
// looked at for another reason than its absence counts as a file that can be neither read nor
// written.
EntryFacts entryFacts(const text::ScratchText& path);

// Takes the lock on making the file at the DOS path: true when taken, false when another run
// holds it. The lock is the file's name with ".!!!lock" added, locked while this run lasts;
// the system releases it when the run ends, however it ends, and the next run takes over a
// lock file that a killed run left. releaseNewFileLock removes the file and lets go.
bool lockNewFile(const text::ScratchText& path);
void releaseNewFileLock();

} // namespace platform
