// platform/posix/interrupts.cpp
// Interrupts held until a program has removed its temporary files (the archivers).
// For the archivers only: POSIX signals, no DOS view here.
#include "platform/interrupts.h"

#include "platform/posix/endingSignals.h"

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t pending = 0;

extern "C" void keepInterrupt(int signalNumber)
{
    if (pending == 0)
        pending = signalNumber;
}

} // namespace

void holdInterrupts()
{
    handleEndingSignals(keepInterrupt);
    std::signal(SIGXFSZ, SIG_IGN);
}

int pendingInterrupt()
{
    return pending;
}

void endByInterrupt()
{
    const int signalNumber = pending;
    if (signalNumber == 0)
        return;
    endBySignal(signalNumber);
}

} // namespace platform
