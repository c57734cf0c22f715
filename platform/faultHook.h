// platform/faultHook.h
// Failures on demand in test builds: the Nth record operation of a kind fails with a DOS error.
#pragma once

#include <string_view>

namespace platform {

enum class RecordOperation { open, create, size, seek, read, write, truncate, endOfFile, close, heldWrite };

#ifdef ZORVAK_FAULT_HOOK
// Built into the test program zorvak-faults only. ZORVAK_FAULT="operation,n,error[,ending]"
// (operation: open create size seek read write truncate eof close held; held: the writing of
// records that the platform held in a buffer) makes the n-th call of that operation,
// counted from the start of the program over the files whose name ends in `ending` (ignoring
// case; every file when it is left out), fail before it touches the file: ioStatus gets `error`
// and the operation returns as its own failure would. Every other call runs as usual. A setting
// that cannot be read ends the program on standard error, so a test cannot pass without its fault.
bool recordFault(RecordOperation operation, std::string_view fileName);
#else
// Any other build: no fault, and no code.
constexpr bool recordFault(RecordOperation, std::string_view)
{
    return false;
}
#endif

} // namespace platform
