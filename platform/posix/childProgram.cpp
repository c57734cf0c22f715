// platform/posix/childProgram.cpp
// Running a child program with posix_spawn and turning its wait status into the DOS status word.
#include "platform/childProgram.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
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

// Ctrl-C or Ctrl-\ at the terminal reaches the child and us alike. While a child runs we ignore
// both, so the child alone ends and we report its end as that step's failure, instead of dying
// beside it with the work directories left and no word. Restored once the child has ended.
struct KeyboardSignalsIgnored {
    struct sigaction interrupt = {};
    struct sigaction quit = {};
    KeyboardSignalsIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &interrupt);
        ::sigaction(SIGQUIT, &ignore, &quit);
    }
    ~KeyboardSignalsIgnored()
    {
        ::sigaction(SIGINT, &interrupt, nullptr);
        ::sigaction(SIGQUIT, &quit, nullptr);
    }
    KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
    KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;
};

} // namespace

std::uint16_t hostRunChild(std::string& path, std::vector<std::string>& words)
{
    // A path without a separator is taken relative to the current directory, as DOS runs a
    // program: posix_spawn (unlike posix_spawnp) does no PATH search.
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
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return childNotStarted;
    const KeyboardSignalsIgnored keyboard;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    if (keyboard.interrupt.sa_handler != SIG_IGN)
        sigaddset(&defaults, SIGINT);
    if (keyboard.quit.sa_handler != SIG_IGN)
        sigaddset(&defaults, SIGQUIT);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int started = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return childNotStarted;

    // Whatever the child did to the directories, the case rule reads them afresh.
    forgetCaseIndex();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return childNotStarted; // the child is lost to us; its end cannot be read
    }
    return dosStatusWord(status);
}

} // namespace platform
