// tests/platform/interruptsTest.cpp
// Held interrupts: kept until the program ends by them, ignored ones left ignored, size limits as write failures.
#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// SIGTERM is raised before SIGINT and must still be the pending one when endByInterrupt ends the
// child by it. Exit codes 1, 2 and 3 tell which step went wrong.
TEST(InterruptsDeathTest, HeldInterruptIsKeptUntilTheProgramEndsByIt)
{
    EXPECT_EXIT(
        {
            platform::holdInterrupts();
            if (platform::pendingInterrupt() != 0)
                std::_Exit(1);
            std::raise(SIGTERM);
            std::raise(SIGINT); // the first one counts
            if (platform::pendingInterrupt() != SIGTERM)
                std::_Exit(2);
            platform::endByInterrupt();
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// With no signal held, endByInterrupt must return, so that the child reaches its own exit with 4.
TEST(InterruptsDeathTest, NothingPendingEndsNothing)
{
    EXPECT_EXIT(
        {
            platform::holdInterrupts();
            platform::endByInterrupt();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(4), "");
}

TEST(InterruptsDeathTest, InterruptIgnoredAtTheStartStaysIgnored)
{
    // SIGHUP has to be ignored before holdInterrupts runs. If that replaced the ignore with a
    // handler, the raise would leave a pending signal and the child would exit with 6.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            platform::holdInterrupts();
            std::raise(SIGHUP);
            std::_Exit(platform::pendingInterrupt() == 0 ? 5 : 6);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(InterruptsDeathTest, FileSizeLimitFailsTheWriteInsteadOfEndingTheProgram)
{
    char path[] = "/tmp/zorvak-interrupts-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    // The limit is set in the child, so the test program keeps its own. With 4 bytes allowed, a
    // write of 8 stores 4 and the next byte fails. SIGXFSZ goes back to its default first, since
    // an inherited ignore would hide what holdInterrupts does.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            platform::holdInterrupts();
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool cut = ::write(file, "12345678", 8) == 4 && ::write(file, "9", 1) < 0;
            std::_Exit(cut ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
    ::close(file);
    ::unlink(path);
}

} // namespace
