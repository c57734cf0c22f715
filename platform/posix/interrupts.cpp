// platform/posix/interrupts.cpp
// Interrupts held until a program has removed its temporary files (the archivers).
// For the archivers only: POSIX signals, no DOS view here.
#include "platform/interrupts.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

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
    struct sigaction action = {};
    action.sa_handler = keepInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler: the program looks at the interrupt itself.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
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
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // Not reached while the signal ends the program; the shell's number for it otherwise.
    ::_exit(128 + signalNumber);
}

} // namespace platform
