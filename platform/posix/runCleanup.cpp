// platform/posix/runCleanup.cpp
// Interrupts kept by a handler and acted on by the run itself, where it can take back its work.
// POSIX only: signals; no merge logic here.
#include "platform/runCleanup.h"

#include "platform/hostLayer.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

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

void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = keepRunInterrupt;
    sigfillset(&action.sa_mask);
    // Reads, writes and waits go on after the handler; the run looks at the interrupt at its next
    // file operation.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void stopWhenInterrupted()
{
    const int signalNumber = keptInterrupt;
    if (signalNumber == 0)
        return;
    takeBackRun();
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    // Not reached while the signal ends the program; the shell's number for it otherwise.
    ::_exit(128 + signalNumber);
}

} // namespace platform
