// platform/posix/childProgram.cpp
// Running a child program (vfork, execve) and turning its wait status into the DOS status word.
#include "platform/childProgram.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h> // environ
#include <vector>

namespace platform {

namespace {

// The one place where a POSIX wait status becomes the DOS word: how the child ended in the high
// byte (0 normal, 1 what DOS calls Ctrl-C or Ctrl-Break, 2 anything else fatal), exit code low.
std::uint16_t dosStatusWord(int status)
{
    if (WIFEXITED(status))
        return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    if (WIFSIGNALED(status)) {
        int signalNumber = WTERMSIG(status);
        if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP)
            return 0x0100;
    }
    return 0x0200;
}

// Ctrl-\ at the terminal reaches the child and us alike. While a child runs we ignore it, so the
// child alone ends and we report its end as that step's failure, instead of dying beside it with
// no word. Restored once the child has ended. (SIGINT, SIGTERM and SIGHUP are caught for the
// whole run: the run ends by them once the child has ended, its work taken back.)
struct QuitIgnored {
    struct sigaction quit = {};
    QuitIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGQUIT, &ignore, &quit);
    }
    ~QuitIgnored() { ::sigaction(SIGQUIT, &quit, nullptr); }
    QuitIgnored(const QuitIgnored&) = delete;
    QuitIgnored& operator=(const QuitIgnored&) = delete;
};

// True when the signal's disposition is a handler of ours, which the child must not inherit.
bool caught(int signalNumber)
{
    struct sigaction current = {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN
           && current.sa_handler != SIG_DFL;
}

} // namespace

std::uint16_t hostRunChild(std::string& path, std::vector<std::string>& words)
{
    // A path without a separator is taken relative to the current directory, as DOS runs a
    // program: execve (unlike execvp) does no PATH search.
    std::vector<char*> argv;
    argv.push_back(path.data());
    // The host's programs take "/" where DOS writes "\".
    for (std::string& word : words) {
        for (char& c : word)
            if (c == '\\')
                c = '/';
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // Nothing to flush first: standard output is written straight to descriptor 1 with no
    // buffer in between, so every line of ours is out before the child writes its own.
    // We ignore SIGXFSZ for ourselves only; the child starts with it as a shell would start it,
    // and with SIGINT and SIGQUIT as we were started with them (a background job keeps them
    // ignored). SIGPIPE stays ignored in the child, so it meets a console without a reader as we do.
    //
    // vfork, not posix_spawn, whose child asks for all 64 signal dispositions before execve: a
    // tenth of a millisecond for each of the thirty children of a merge. The vfork child shares
    // our memory until execve, so no handler of ours may run in it: every signal is held from
    // before vfork until just before execve (the C library's two internal ones come only from
    // threads, and we run one), and every signal we catch gets the default there. Those are
    // SIGINT, SIGTERM and SIGHUP (platform/runCleanup.h); the archivers, which hold interrupts of
    // their own, start no child. So the ones below are all the child changes; every other
    // disposition is the default or ignored, as execve passes it on. (A sanitizer build's fault
    // handlers stay: only a fault of this very code could call them.)
    const QuitIgnored keyboard;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    const bool quitByDefault = keyboard.quit.sa_handler != SIG_IGN;
    const char* const file = path.c_str();
    char* const* const arguments = argv.data();
    sigset_t everySignal;
    sigfillset(&everySignal);
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, &everySignal, &mask);
    // An interrupt kept before the signals were held would reach no child: the run ends instead
    // of starting one.
    if (keptInterrupt != 0) {
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        return childNotStarted;
    }
    volatile int execFailed = 0; // written by the child, which shares our memory until execve
    const pid_t child = ::vfork();
    if (child == 0) {
        // Only async-signal-safe calls here, on data made before vfork.
        ::sigaction(SIGXFSZ, &byDefault, nullptr);
        // The child's dispositions are its own copy, though it shares our memory.
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            if (caught(signalNumber))
                ::sigaction(signalNumber, &byDefault, nullptr);
        if (quitByDefault)
            ::sigaction(SIGQUIT, &byDefault, nullptr);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        ::execve(file, arguments, environ);
        execFailed = 1;
        // _exit, not exit: the atexit handlers and buffers belong to the parent.
        ::_exit(127);
    }
    // Known to the handler before any interrupt held meanwhile reaches it.
    if (child > 0 && execFailed == 0)
        runningChild = child;
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (child < 0)
        return childNotStarted;
    if (execFailed != 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return childNotStarted;
    }

    // Whatever the child did to the directories, the case rule reads them afresh.
    forgetCaseIndex();
    // Waited for unreaped first: until it is reaped its process id cannot be another's, so the
    // handler may hand it an interrupt up to that moment.
    siginfo_t ended = {};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            break;
    }
    runningChild = 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return childNotStarted; // the child is lost to us; its end cannot be read
    }
    return dosStatusWord(status);
}

} // namespace platform
