// platform/runCleanup.h
// What a run that fails or is interrupted takes back before it ends: the directories it made and
// the existing files it set aside. The layers above register here; the end of the program (a
// fatal error, a run-time error, an interrupt) then needs to know nothing of them.
#pragma once

#include "text/boundedText.h"

#include <cstdint>
#include <string>

namespace platform {

// Makes the directory. True when made: from then on a failed run removes it with everything in
// it. False when it cannot be made, with the reason in the host's words, or "it is already
// there (a run that was stopped left it, or one is still going)" when an entry of that name
// exists; such a directory is never touched.
bool makeRunDirectory(const text::ScratchText& path, std::string& reason);

// The run removed the directory itself, or leaves it on purpose: no longer taken back.
void forgetRunDirectory(const text::ScratchText& path);

// From now on a failed run deletes whatever `name` reaches and renames `setAside` back to it (an
// empty `setAside`: only deletes), until keepReplacement; several such files are each put back.
void putBackOnFailure(const text::ScratchText& setAside, const text::ScratchText& name);
void keepReplacement();

// Takes back what is registered: the set-aside file put back, every directory removed. A step
// that fails is passed over. Runs once; later calls find nothing left to do.
void takeBackRun();

// takeBackRun, then the end of the program with the exit code.
[[noreturn]] void failProgram(std::uint8_t code);

// From this call on SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl-C, Ctrl-Break and
// close) no longer end the program where it stands: the first is kept, handed on to a running
// child, and the run ends at its next file operation, child's end or exit by takeBackRun and then
// by that signal, as it would have ended. One that the program was started with ignored stays
// ignored.
void catchInterrupts();

// When an interrupt came since catchInterrupts: takeBackRun and the end by it. Otherwise returns.
void stopWhenInterrupted();

} // namespace platform
