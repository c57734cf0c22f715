// platform/interrupts.h
// Interrupts held until a program has removed its temporary files (the archivers).
#pragma once

namespace platform {

// From this call on, SIGINT, SIGTERM and SIGHUP no longer end the program at once: the first of
// them is kept for pendingInterrupt, and the program ends by it with endByInterrupt once it has
// cleaned up. One that the program was started with ignored (a shell's background job) stays
// ignored. A file-size limit no longer ends the program either: the write fails instead (EFBIG),
// as any other write failure does.
void holdInterrupts();

// The signal number of the first interrupt since holdInterrupts; 0 while none came.
int pendingInterrupt();

// Ends the program by the pending interrupt, as that signal would have ended it, so that the
// parent learns how it ended. Returns only when none is pending.
void endByInterrupt();

} // namespace platform
