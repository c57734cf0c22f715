// platform/windows/childProgram.cpp
// Running a child program with CreateProcess and turning its exit code into the DOS status word.
#include "platform/childProgram.h"

#include "platform/batchCommand.h"
#include "platform/hostLayer.h"
#include "platform/windows/wideText.h"

#include <optional>
#include <string>
#include <windows.h>

namespace platform {

namespace {

// The one place where a Windows exit code becomes the DOS word: a code DOS could hold is the low
// byte; Ctrl-C gives high byte 1; anything else (an exception, a code above 255) high byte 2.
std::uint16_t dosStatusWord(DWORD code)
{
    if (code <= 0xFF)
        return static_cast<std::uint16_t>(code);
    if (code == STATUS_CONTROL_C_EXIT) // how Ctrl-C or Ctrl-Break ends a console program
        return 0x0100;
    return 0x0200;
}

// While a child runs, Ctrl-C and Ctrl-Break reach the child and end it; Zorvak stays to report
// that step's failure. A handler (unlike ignoring the events) is not inherited by the child.
BOOL WINAPI keepRunning(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// The program and command line CreateProcess is given for the words: a batch file through the
// system's own cmd.exe with every word quoted for it, since CreateProcess would hand it to cmd.exe
// with the words as they stand ("&" in a packet's name would start a command); false when that
// cannot be done safely.
bool startLine(const std::string& path, const std::vector<std::string>& words, std::wstring& program,
               std::wstring& commandLine)
{
    if (!isBatchFile(path))
        return widePath(path, program) && toWide(windowsCommandLine(words), commandLine);
    const std::optional<std::string> batchLine =
        batchCommandLine(path, std::vector<std::string>(words.begin() + 1, words.end()));
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (!batchLine || length == 0 || length >= MAX_PATH || !widePath(path, program))
        return false;
    program = std::wstring(system, length) + L"\\cmd.exe";
    return toWide("cmd.exe " + std::string(batchShellOptions) + *batchLine, commandLine);
}

} // namespace

std::uint16_t hostRunChild(std::string& path, std::vector<std::string>& words)
{
    // The program is taken as named (no PATH search, no extension added), as DOS runs it.
    words.insert(words.begin(), path);
    std::wstring program;
    std::wstring commandLine;
    if (!startLine(path, words, program, commandLine))
        return childNotStarted;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // Standard output holds nothing back (it is written straight to its handle), so the child's
    // lines follow ours. Our own files are not inheritable; the standard handles are.
    ::SetConsoleCtrlHandler(keepRunning, TRUE);
    BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &child);
    if (!started) {
        ::SetConsoleCtrlHandler(keepRunning, FALSE);
        return childNotStarted;
    }
    ::CloseHandle(child.hThread);
    DWORD code = 0;
    bool ended = ::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0
                 && ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    ::SetConsoleCtrlHandler(keepRunning, FALSE);
    return ended ? dosStatusWord(code) : childNotStarted;
}

} // namespace platform
