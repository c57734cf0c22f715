// platform/posix/endingSignals.h
// The signals that end a run or an archiver: given to a handler of the program's, and ended by.
#pragma once

namespace platform {

// Gives SIGINT, SIGTERM and SIGHUP to `handler` with SA_RESTART and every other signal held while
// it runs, but for those that are ignored (a job started under nohup keeps them ignored).
void handleEndingSignals(void (*handler)(int));

// Ends the program by the signal as it would have ended without a handler; where the signal does
// not end it, with the shell's number for it (128 plus the signal's).
[[noreturn]] void endBySignal(int signalNumber);

} // namespace platform
