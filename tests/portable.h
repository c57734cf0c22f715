// tests/portable.h
// What the unit tests need from the host that POSIX and Windows spell differently.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace portable {

// A new directory under the system's temporary directory, named from the prefix; empty when
// none could be made. Short, so that paths below it fit the DOS path texts.
inline std::string makeScratchDirectory(const std::string& prefix)
{
#ifdef _WIN32
    static std::mt19937 numbers{std::random_device{}() ^ static_cast<unsigned>(::GetCurrentProcessId())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%s-%08x", prefix.c_str(), static_cast<unsigned>(numbers()));
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            return candidate.string();
    }
    return {};
#else
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
#endif
}

inline void setVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetVariable(const char* name)
{
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// The console's line end on the host.
#ifdef _WIN32
inline const std::string consoleLineEnd = "\r\n";
#else
inline const std::string consoleLineEnd = "\n";
#endif

// The PATH list separator of the host.
#ifdef _WIN32
inline constexpr char pathListSeparator = ';';
#else
inline constexpr char pathListSeparator = ':';
#endif

// Standard output and error (descriptors 1 and 2 and, on Windows, the standard handles) into one
// new file, as a terminal shows them.
inline void sendConsoleTo(const std::string& path)
{
#ifdef _WIN32
    const int handle = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    ::_dup2(handle, 1);
    ::_dup2(handle, 2);
    ::_close(handle);
    ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
#else
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(handle, 1);
    ::dup2(handle, 2);
    ::close(handle);
#endif
}

// Standard output caught from begin to end, byte for byte. GoogleTest's own capture reads the
// file back in text mode on Windows, which would turn our CR LF into LF.
class StandardOutputCapture {
public:
    void begin()
    {
#ifdef _WIN32
        std::fflush(stdout);
        path = (std::filesystem::temp_directory_path() / ("zorvak-capture-" + std::to_string(::GetCurrentProcessId()))).string();
        saved = ::_dup(1);
        savedHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        sendConsoleTo(path);
#else
        ::testing::internal::CaptureStdout();
#endif
    }

    std::string end()
    {
#ifdef _WIN32
        std::fflush(stdout);
        ::_dup2(saved, 1);
        ::_close(saved);
        ::SetStdHandle(STD_OUTPUT_HANDLE, savedHandle);
        std::string bytes;
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                bytes.append(buffer, got);
            std::fclose(in);
        }
        std::remove(path.c_str());
        return bytes;
#else
        return ::testing::internal::GetCapturedStdout();
#endif
    }

private:
#ifdef _WIN32
    std::string path;
    int saved = -1;
    HANDLE savedHandle = nullptr;
#endif
};

// Where a death test's child writes its standard output. A POSIX "fast" child shares the test's
// scratch directory; a Windows child runs the test anew, so both take a name from the test.
inline std::string deathTestOutput(const std::string& scratch)
{
#ifdef _WIN32
    (void)scratch;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return (std::filesystem::temp_directory_path()
            / (std::string("zorvak-") + test->test_suite_name() + "." + test->name() + ".out"))
        .string();
#else
    GTEST_FLAG_SET(death_test_style, "fast");
    return scratch + "/stdout.txt";
#endif
}

// The exit code in a death test's status; -1 when the child did not end by exit.
inline int exitCodeOf(int status)
{
#ifdef _WIN32
    return status >= 0 && status <= 0xFF ? status : -1;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

} // namespace portable
