// platform/posix/childProgram.cpp
// Running a child program with posix_spawn and turning its wait status into the DOS status word.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/childProgram.h"

#include "platform/paths.h"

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

// The words of the argument text, split at runs of characters at or below the blank (the DOS
// command tail has no quoting), each "\" turned into "/" for the host's programs.
std::vector<std::string> argumentWords(std::string_view arguments)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : arguments) {
        if (static_cast<unsigned char>(c) <= 0x20) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c == '\\' ? '/' : c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace

std::uint16_t runChild(const text::ScratchText& program, const text::ScratchText& arguments)
{
    // A path without a separator is taken relative to the current directory, as DOS runs a
    // program: posix_spawn (unlike posix_spawnp) does no PATH search.
    std::string path = hostPath(program.view());
    if (path.empty())
        return childNotStarted;
    std::vector<std::string> words = argumentWords(arguments.view());
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Nothing to flush first: standard output is written straight to descriptor 1 with no
    // buffer in between, so every line of ours is out before the child writes its own.
    // We ignore SIGXFSZ for ourselves only; the child starts with it as a shell would start it.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return childNotStarted;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int started = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (started != 0)
        return childNotStarted;

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return childNotStarted; // the child is lost to us; its end cannot be read
    }
    return dosStatusWord(status);
}

} // namespace platform
