// tests/driver/childRun.h
// Runs a piece of the program in a forked child and hands back its console (standard output and
// error, in the order written) and exit code.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace drivertest {

struct ChildResult {
    std::string out;
    int exitCode = -1; // -1 when the child did not end through exit
};

// Exit code of a child whose step returned instead of ending the program.
constexpr int returnedNormally = 99;

inline ChildResult runInChild(const std::function<void()>& step)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    // Whatever the test's stdio holds must not be flushed a second time by the child.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[1]);
        step();
        std::fflush(nullptr);
        ::_exit(returnedNormally);
    }
    ::close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace drivertest
