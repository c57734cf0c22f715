// platform/posix/runCleanup.cpp
// Interrupts kept by a handler and acted on by the run itself, where it can take back its work.
// POSIX only: signals; no merge logic here.
#include "platform/runCleanup.h"

#include "platform/hostLayer.h"
#include "platform/posix/endingSignals.h"

#include <csignal>

namespace platform {

volatile std::sig_atomic_t runningChild = 0;
volatile std::sig_atomic_t keptInterrupt = 0;

namespace {

// Only async-signal-safe work: the run looks at `keptInterrupt` itself. A child of ours that was not
// sent the signal as well (a kill aimed at us alone, `timeout`) would otherwise run on and keep
// the run waiting, or outlive it.
extern "C" void keepRunInterrupt(int signalNumber)
{
    if (keptInterrupt == 0)
        keptInterrupt = signalNumber;
    const pid_t child = runningChild;
    if (child > 0)
        ::kill(child, signalNumber);
}

} // namespace

// The run looks at the interrupt at its next file operation.
void catchInterrupts()
{
    handleEndingSignals(keepRunInterrupt);
}

void stopWhenInterrupted()
{
    const int signalNumber = keptInterrupt;
    if (signalNumber == 0)
        return;
    takeBackRun();
    endBySignal(signalNumber);
}

} // namespace platform
