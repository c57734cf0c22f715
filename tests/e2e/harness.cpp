// tests/e2e/harness.cpp
// Whole runs of the built programs: scratch directories, child runs, zip contents, QWK expectations.
#include "tests/e2e/harness.h"

#include "tests/referenceBoards.h"
#include "tests/referenceExtras.h"

#include <ostream>
#include <string_view>
#include "tests/referenceNumber.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#ifdef _WIN32
#include "platform/batchCommand.h"
#include <windows.h>
#else
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace e2e {

#ifdef _WIN32
// Output is captured as raw bytes, so an expected text must spell the line end of the host it runs
// on.
const std::string eol = "\r\n";
#else
const std::string eol = "\n";
#endif
const std::string banner = eol + "Zorvak 1.0.0 - joins two or more QWK mail packets into one" + eol;
const std::string indexLine = eol + "Creating index files ..." + eol;

// A blank line comes first, then the message, as in the banner, so an expected console text can be
// built by joining these pieces in the order they are printed.
std::string fatalLine(const std::string& message)
{
    return eol + message + eol;
}

// Counts letters from the packet itself: an index record takes 5 bytes, so a 007.NDX of 45 bytes
// and a 012.NDX of 10 make 9 + 2 = 11 letters. PERSONAL.NDX is passed over because its records
// repeat ones already in the conference indexes. packetEntries has put the names in upper case,
// which the suffix test relies on.
std::string summaryLineOf(const std::string& newName, const fs::path& packet, std::size_t packets)
{
    std::size_t letters = 0;
    for (const auto& [name, data] : packetEntries(packet))
        if (name.ends_with(".NDX") && name != "PERSONAL.NDX")
            letters += data.size() / 5;
    return summaryLine(newName, letters, packets);
}

// Puts the reason straight under the fatal line, as "name: reason." with the full stop added here,
// so callers pass the reason without one.
std::string fatalBecause(const std::string& message, const std::string& name, const std::string& reason)
{
    return fatalLine(message) + name + ": " + reason + "." + eol;
}

std::string lines(const std::vector<std::string>& each)
{
    std::string joined;
    for (const std::string& line : each)
        joined += line + eol;
    return joined;
}

// Splits standard error into lines and drops those spoken by an archiver, so that tests can
// compare Zorvak's own words exactly, whatever the packer says. Standard output is kept whole.
Console consoleOf(const RunResult& result)
{
    Console console{result.out, ""};
    std::size_t start = 0;
    while (start < result.err.size()) {
        std::size_t end = result.err.find('\n', start);
        // The newline stays with its line, so the kept lines join up again byte for byte; a last
        // line without one runs to the end of the text.
        end = end == std::string::npos ? result.err.size() : end + 1;
        const std::string_view line(result.err.data() + start, end - start);
        // The archiver's own lines, or a shell's about a script standing in for one.
        const std::string_view speaker = line.substr(0, line.find(':'));
        // The speaker is what stands before the first colon, so "/x/pkunzip.exe: cannot open" is
        // dropped while "A.QWK: cannot open" stays. Matching the end of the name lets it carry any
        // directory.
        if (!speaker.ends_with("pkunzip.exe") && !speaker.ends_with("pkzip.exe"))
            console.err += line;
        start = end;
    }
    return console;
}

std::ostream& operator<<(std::ostream& stream, const Console& console)
{
    return stream << "standard output:\n" << console.out << "\nstandard error (zorvak's own):\n" << console.err;
}

namespace {

// An unset variable gives an empty path, which the callers take as a sign to use the directory
// fixed at build time. A variable set to nothing has the same effect.
fs::path environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

// Folds the ASCII letters alone, independent of locale; bytes above 127, as in names written in a
// DOS code page, stay as they are.
std::string upper(std::string value)
{
    for (char& c : value)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return value;
}

} // namespace

// The environment wins over the path compiled in, so the built tests can be run against programs
// that lie elsewhere.
fs::path binDir()
{
    const fs::path fromEnvironment = environmentPath("ZORVAK_BIN");
    return fromEnvironment.empty() ? fs::path(ZORVAK_BIN_DIR) : fromEnvironment;
}

fs::path sourceDir()
{
    const fs::path fromEnvironment = environmentPath("ZORVAK_SOURCE");
    return fromEnvironment.empty() ? fs::path(ZORVAK_SOURCE_DIR) : fromEnvironment;
}

fs::path binProgram(const std::string& name)
{
#ifdef _WIN32
    if (!name.ends_with(".exe"))
        return binDir() / (name + ".exe");
#endif
    return binDir() / name;
}

Scratch::Scratch() : Scratch(fs::temp_directory_path())
{
}

Scratch::Scratch(const fs::path& folder)
{
#ifdef _WIN32
    // The generator is static, so later directories of one process draw further numbers from it;
    // mixing in the process id helps keep test processes running side by side apart.
    static std::mt19937_64 numbers{std::random_device{}() ^ static_cast<std::uint64_t>(::GetCurrentProcessId())};
    for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
        // Short: a program found along PATH must fit Zorvak's 79-character path.
        char name[32];
        std::snprintf(name, sizeof name, "zorvak-e2e-%08x", static_cast<unsigned>(numbers() & 0xFFFFFFFF));
        const fs::path candidate = folder / name;
        std::error_code error;
        // create_directory returns false without an error when the name is already taken, so a
        // directory someone else made is not adopted: root stays empty and the loop tries another
        // number.
        if (fs::create_directory(candidate, error))
            root = candidate;
    }
    if (root.empty())
        ADD_FAILURE() << "cannot make a scratch directory";
#else
    // mkdtemp replaces the six X characters in place and makes the directory in the same step, so
    // the pattern must be a writable string, and it holds the real name afterwards.
    std::string pattern = (folder / "zorvak-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    root = pattern;
#endif
}

Scratch::~Scratch()
{
    // The error code form keeps remove_all from throwing out of the destructor when something in
    // the directory cannot be removed; such leftovers do not fail the test.
    std::error_code error;
    fs::remove_all(root, error);
}

// u8string gives UTF-8 on both hosts, while string() on Windows would convert to the code page in
// force. The bytes are copied one by one because char8_t strings do not convert to std::string.
std::string utf8Text(const fs::path& path)
{
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

// The reverse of utf8Text: going through char8_t makes the path read the bytes as UTF-8 on Windows
// too, where a plain std::string would be taken in the code page in force.
fs::path utf8Path(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32
namespace {

std::wstring wide(const std::string& utf8)
{
    return utf8Path(utf8).wstring();
}

// An inheritable handle on a new file, for a child's standard output or error.
HANDLE captureFile(const fs::path& path)
{
    // TRUE marks the handle as inheritable; without it the child could not write through the
    // handle even though its startup information names it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// Output goes to files, not pipes: they are read once the program has ended.
RunResult run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::vector<std::string>& environment, const RunControl& control)
{
    RunResult result;
    // Asking for what this host cannot do fails the test at once, instead of running the program
    // without the limit and letting the test pass for the wrong reason.
    if (control.fileSizeLimit != 0 || control.memoryLimit != 0 || control.whileRunning) {
        ADD_FAILURE() << "resource limits and process groups are POSIX only";
        return result;
    }
    static int serial = 0;
    // Process id and serial number together keep the capture files of parallel test processes, and
    // of successive runs in one process, apart.
    const fs::path capture = fs::temp_directory_path()
                             / ("zorvak-run-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial));
    HANDLE out = captureFile(capture.string() + ".out");
    HANDLE err = captureFile(capture.string() + ".err");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // The system's own directory is the one variable a Windows program may not do without.
    std::wstring block;
    // The block is a row of strings, each with its own null, closed by one more null. The child
    // gets just these entries and SystemRoot, and nothing else from the test runner's environment.
    for (const std::string& entry : environment)
        block += wide(entry) + L'\0';
    if (const char* systemRoot = std::getenv("SystemRoot"))
        block += wide(std::string("SystemRoot=") + systemRoot) + L'\0';
    block += L'\0';
    std::wstring commandLine = wide(platform::windowsCommandLine(args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // A closed descriptor is a standard handle that is not there; a pipe whose reader is gone
    // fails every write, as Windows has no SIGPIPE.
    for (int closed : control.closedDescriptors)
        (closed == 0 ? startup.hStdInput : closed == 1 ? startup.hStdOutput : startup.hStdError) = nullptr;
    // Closing the read end before the child starts means that its first write already fails. The
    // handle replaces the capture file as standard output, so result.out stays empty in such a
    // run.
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    if (control.outputReaderGone && ::CreatePipe(&pipeRead, &pipeWrite, &inherit, 0)) {
        ::CloseHandle(pipeRead);
        startup.hStdOutput = pipeWrite;
    }
    PROCESS_INFORMATION child{};
    const std::wstring directory = cwd.wstring();
    // Wine now and then fails a start with an internal error; a second try starts it.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        // commandLine.data() is passed because CreateProcessW may write into that buffer, and the
        // Unicode flag is needed because the environment block is made of wide characters.
        started = ::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, block.data(), directory.c_str(), &startup, &child);
        // Any other error would come back on a further try, so the loop stops there and the code
        // is still at hand for the failure message.
        if (!started && ::GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    if (started) {
        ::CloseHandle(child.hThread);
        ::WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        // A program that crashes ends with a large status such as 0xC0000005, which becomes -1,
        // the value the POSIX version gives for a program killed by a signal. Codes from 0 to 255
        // pass unchanged.
        if (::GetExitCodeProcess(child.hProcess, &code))
            result.exitCode = code <= 0xFF ? static_cast<int>(code) : -1;
        ::CloseHandle(child.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
    }
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (pipeWrite != nullptr)
        ::CloseHandle(pipeWrite);
    // Read only after the child has ended and the handles of this process are closed, so the files
    // hold the whole output.
    result.out = readFile(capture.string() + ".out");
    result.err = readFile(capture.string() + ".err");
    std::error_code ignored;
    fs::remove(capture.string() + ".out", ignored);
    fs::remove(capture.string() + ".err", ignored);
    return result;
}
#else
// Forks, wires the child's standard output and error to two pipes, applies what control asks for
// and then executes the program. The parent gathers both streams until they close and only then
// reaps the child. A failed set-up step in the child shows as exit code 126, a failed execve as
// 127.
RunResult run(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::vector<std::string>& environment, const RunControl& control)
{
    RunResult result;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    // Both pointer arrays are built before the fork, so that the child has nothing to allocate
    // between fork and execve. They borrow the characters of args and environment, which outlive
    // the call, and each needs a null pointer at its end.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // Must happen before the fork: with no reader left in either process, the child's writes raise
    // SIGPIPE or fail. The -1 makes poll skip this entry later.
    if (control.outputReaderGone) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        // Comes after the dup2 calls, which would otherwise open descriptors 1 and 2 again.
        for (const int descriptor : control.closedDescriptors)
            ::close(descriptor);
        // As a shell starts a command, whatever the test runner ignores.
        for (const int signalNumber : {SIGPIPE, SIGINT, SIGQUIT})
            ::signal(signalNumber, SIG_DFL);
        // The groups must go before the user: once setuid has given up root, the process may no
        // longer change them. The later steps, chdir among them, then run with that user's rights.
        if (control.userId >= 0) {
            const auto id = static_cast<uid_t>(control.userId);
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                ::_exit(126);
        }
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // A process group of its own lets a signal reach the program together with the archivers
        // it starts, without touching the test runner.
        if (control.whileRunning)
            ::setpgid(0, 0);
        // Limits survive execve, so they bind the program and, by inheritance, its children.
        // Setting both the soft and the hard value keeps an unprivileged program from raising them
        // again.
        if (control.fileSizeLimit != 0) {
            const rlimit limit{control.fileSizeLimit, control.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        if (control.memoryLimit != 0) {
            const rlimit limit{control.memoryLimit, control.memoryLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(126);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127); // only the forked copy of the test may leave here
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Set once the output has closed; the watcher polls it to know that there is nothing left to
    // act on. It is passed by reference, so the watcher must be joined before this function
    // returns.
    std::atomic<bool> ended{false};
    std::thread watcher;
    if (control.whileRunning && pid > 0) {
        ::setpgid(pid, pid); // as the child does itself: whichever comes first, the group is there
        watcher = std::thread(control.whileRunning, static_cast<int>(pid), std::cref(ended));
    }
    // Both pipes are watched together. Reading one to its end first could hang: the child would
    // block on the other once that pipe was full, and so never close the first.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the streams not yet at their end. With the reader gone, standard output was never
    // open here, so one remains.
    int open = outPipe[0] < 0 ? 1 : 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP alone is reason enough to read: data may still wait in the pipe, and the
            // read of 0 bytes that follows it is what ends the stream.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream no longer wakes the
                // loop while the other one goes on. A read stopped by a signal comes to neither
                // branch and is simply tried again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // The watcher is joined before waitpid. Until the child is reaped its process id cannot be
    // given to another process, so a late signal from the watcher cannot hit a stranger.
    ended = true;
    if (watcher.joinable())
        watcher.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exactly one of the two tells the end: a program that exits with 3 gives 3 and signal 0, one
    // that is killed by SIGKILL gives -1 and signal 9.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

#endif

#ifndef _WIN32
// Makes a function for RunControl::whileRunning. It waits for begun, freezes the whole process
// group, asks inTime whether the wanted moment still holds, and calls act only if it does. hit is
// held by reference, so it must outlive the run; it is left untouched if the program ends before
// begun is true.
std::function<void(int, const std::atomic<bool>&)> whenStopped(std::function<bool()> begun,
                                                               std::function<bool()> inTime,
                                                               std::function<void(int)> act, bool& hit)
{
    return [begun, inTime, act, &hit](int group, const std::atomic<bool>& ended) {
        while (!ended && !begun())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended)
            return;
        ::kill(-group, SIGSTOP);
        // Asked while the group is stopped, so that the answer still holds when act is called.
        // Without the stop the program could move on between the check and the act.
        hit = inTime();
        if (hit)
            act(group);
        ::kill(-group, SIGCONT);
    };
}
#endif

// The program sees only PATH and what control.environment adds, so a run does not depend on the
// settings of whoever starts the tests. An empty path means the directory of the built programs,
// where the archivers are found.
RunResult runZorvak(const std::vector<std::string>& params, const fs::path& cwd, const std::string& path,
                    const RunControl& control)
{
    const fs::path program = control.program.empty() ? binProgram("zorvak") : control.program;
    std::vector<std::string> args = {utf8Text(program)};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<std::string> environment = {"PATH=" + (path.empty() ? binDir().string() : path)};
    environment.insert(environment.end(), control.environment.begin(), control.environment.end());
    return run(program, args, cwd, environment, control);
}

// Same parameters and PATH rule as runZorvak, but runs the separate zorvak-faults program and
// names the wanted fault in ZORVAK_FAULT.
RunResult runZorvakWithFault(const std::string& fault, const std::vector<std::string>& params, const fs::path& cwd,
                             const std::string& path)
{
    // The build puts the test programs in tests/ beside bin/.
    std::vector<std::string> args = {(binDir().parent_path() / "tests" / "zorvak-faults").string()};
    args.insert(args.end(), params.begin(), params.end());
    return run(args[0], args, cwd, {"PATH=" + (path.empty() ? binDir().string() : path), "ZORVAK_FAULT=" + fault});
}

// The output path goes last, after the options. A failed ASSERT leaves only this function, so the
// calling test goes on to its next statement with the failure recorded.
void makePacket(const fs::path& output, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {binProgram("makepacket").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(output.string());
    const RunResult result = run(args[0], args, output.parent_path(), {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// A file that cannot be opened is recorded as a failure and gives an empty string. Binary mode and
// the stream buffer iterators keep line ends and white space as they stand.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

void writeScript(const fs::path& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Sorted because directory iteration has no fixed order, so tests can compare against a plain
// list. A directory that does not exist gives an empty list and no failure.
std::vector<std::string> listDirectory(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        names.push_back(utf8Text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the whole archive into memory under the names as stored. Trouble with one entry is
// recorded as a failure and the rest are still read; of two entries with the same name the later
// one stays.
std::map<std::string, std::string> zipEntries(const fs::path& archive)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* zip = zip_open(archive.string().c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << archive << " as a zip (libzip error " << error << ")";
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            ADD_FAILURE() << "cannot stat entry " << i << " of " << archive;
            continue;
        }
        std::string data(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        // A missing file handle counts as -1 bytes, so it meets the same size check as a short
        // read.
        const zip_int64_t got = file != nullptr ? zip_fread(file, data.data(), data.size()) : -1;
        if (file != nullptr)
            zip_fclose(file);
        if (got != static_cast<zip_int64_t>(stat.size))
            ADD_FAILURE() << "cannot read " << stat.name << " of " << archive;
        entries[stat.name] = data;
    }
    // The archive was only read, so it is dropped without the write that zip_close stands for.
    zip_discard(zip);
    return entries;
}

// Names match without regard to case, as packers differ in how they store them. An absent entry
// fails the test and gives an empty string.
std::string zipEntry(const fs::path& archive, const std::string& name)
{
    for (const auto& [entryName, data] : zipEntries(archive))
        if (upper(entryName) == upper(name))
            return data;
    ADD_FAILURE() << archive << " holds no " << name;
    return {};
}

void writeZip(const fs::path& archive, const std::map<std::string, std::string>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "libzip error " << error;
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The data must therefore live until then, which the entries parameter does.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << zip_strerror(zip);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// Reads the six characters at offset 116 of the header as a number, without the blanks around it;
// an all-blank field is 0. The count includes the header block itself, so the next header lies
// that many blocks on. The caller must have checked that the block is inside the file.
std::int16_t headerBlockCount(const std::string& messages, std::size_t block)
{
    std::string field = messages.substr(block * 128 + 116, 6);
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    return reference::textToInt(field);
}

std::uint16_t headerConference(const std::string& messages, std::size_t block)
{
    const auto low = static_cast<unsigned char>(messages[block * 128 + 123]);
    const auto high = static_cast<unsigned char>(messages[block * 128 + 124]);
    // Some headers hold a blank where the high byte belongs: bytes 5 and ' ' mean conference 5,
    // not 0x2005 = 8197.
    return high == ' ' ? low : static_cast<std::uint16_t>(low | (high << 8));
}

// Follows the chain of headers from block 1, block 0 being the packet's own, and adds up their
// counts. It stops at a count of zero or less or when no full header block is left. A last message
// whose text is cut off still counts in full: a file of 256 bytes whose only header says 3 gives
// 3.
std::int32_t walkedBlocks(const std::string& messages)
{
    std::int32_t total = 0;
    for (;;) {
        const std::size_t block = static_cast<std::size_t>(total) + 1;
        if ((block + 1) * 128 > messages.size())
            return total;
        const std::int32_t count = headerBlockCount(messages, block);
        if (count <= 0)
            return total;
        total += count;
        if ((block + 1) * 128 >= messages.size())
            return total;
    }
}

// Joins message files without looking for duplicates. Block 0 comes from the first source alone;
// the counted blocks of each later one follow directly after those before.
std::string mergedMessages(const std::vector<std::string>& sources)
{
    std::string merged = sources.at(0);
    std::int64_t blocks = walkedBlocks(merged);
    for (std::size_t s = 1; s < sources.size(); ++s) {
        const std::int32_t count = walkedBlocks(sources[s]);
        // With 5 blocks counted so far the next run starts at (5 + 1) * 128 = 768, the 1 standing
        // for block 0. Bytes of the earlier file beyond its counted blocks are overwritten from
        // here, and a file that ends sooner is filled up with zeros.
        const std::size_t at = static_cast<std::size_t>(blocks + 1) * 128;
        // A later file of block 0 alone, or of nothing at all, adds nothing.
        const std::string run = count > 0 ? sources[s].substr(128, static_cast<std::size_t>(count) * 128) : std::string();
        if (merged.size() < at + run.size())
            merged.resize(at + run.size(), '\0');
        merged.replace(at, run.size(), run);
        blocks += count;
    }
    // The merged file ends after its counted blocks.
    if (merged.size() > static_cast<std::size_t>(blocks + 1) * 128)
        merged.resize(static_cast<std::size_t>(blocks + 1) * 128);
    return merged;
}

// Like mergedMessages, but leaves out messages that an earlier packet of the same board already
// had, and records what later steps need: where each source starts in the merged file, which of
// its blocks were dropped and what its own file looks like without them.
MergePlan planMerge(const std::vector<std::string>& sources, const std::vector<std::string>& boardIds,
                    bool keepDuplicates)
{
    MergePlan plan;
    plan.messages = sources.at(0);
    std::int64_t blocks = walkedBlocks(plan.messages);
    plan.dropped.resize(sources.size());
    plan.firstBlocks.push_back({1, ""});
    plan.kept.push_back(sources.at(0));
    // Every message of the sources so far, masked, by board: what a later one may repeat.
    std::set<std::pair<std::string, std::string>> earlier;
    // Takes a message's bytes with offsets 0, 125 and 126 set to zero, so that two copies that
    // differ only there count as the same message.
    const auto masked = [](const std::string& file, std::size_t block, std::size_t count) {
        std::string bytes = file.substr(block * 128, count * 128);
        bytes[0] = bytes[125] = bytes[126] = 0;
        return bytes;
    };
    // Only messages that lie wholly in the file are stored, so a cut-off copy cannot make a later
    // one a duplicate. A source without a board id is neither stored nor compared.
    const auto remember = [&](std::size_t s, const std::string& file, std::int64_t walked) {
        if (boardIds[s].empty())
            return;
        for (std::size_t block = 1; block <= static_cast<std::size_t>(walked);) {
            const std::size_t count = static_cast<std::size_t>(headerBlockCount(file, block));
            if ((block + count) * 128 <= file.size())
                earlier.insert({boardIds[s], masked(file, block, count)});
            block += count;
        }
    };
    remember(0, sources[0], blocks);
    for (std::size_t s = 1; s < sources.size(); ++s) {
        const std::string& file = sources[s];
        const std::int32_t count = walkedBlocks(file);
        // Noted before the run is added: if the first source has 5 blocks, the second starts at
        // block 6, even when nothing of it is kept. The empty name is filled in by
        // expectedPacketFiles.
        plan.firstBlocks.push_back({static_cast<std::size_t>(blocks + 1), ""});
        std::string run;
        for (std::size_t block = 1; block <= static_cast<std::size_t>(count);) {
            const std::size_t length = static_cast<std::size_t>(headerBlockCount(file, block));
            const bool duplicate = !keepDuplicates && !boardIds[s].empty()
                                   && earlier.count({boardIds[s], masked(file, block, length)}) == 1;
            if (duplicate) {
                auto& dropped = plan.dropped[s];
                // Ranges are half open, in the source's own block numbers, and neighbours grow
                // together: dropping a message of 3 blocks at 1 and one of 2 blocks at 4 leaves
                // the single range 1 to 6.
                if (!dropped.empty() && dropped.back().second == block)
                    dropped.back().second = block + length;
                else
                    dropped.push_back({block, block + length});
                ++plan.duplicates;
            } else {
                run += file.substr(block * 128, length * 128);
            }
            block += length;
        }
        // Comes after the loop, so a message repeated within one packet is kept both times; only
        // earlier packets count. Dropped messages are stored again, which changes nothing in a
        // set.
        remember(s, file, count);
        plan.kept.push_back(file.substr(0, 128) + run);
        const std::size_t at = static_cast<std::size_t>(blocks + 1) * 128;
        if (plan.messages.size() < at + run.size())
            plan.messages.resize(at + run.size(), '\0');
        plan.messages.replace(at, run.size(), run);
        blocks += static_cast<std::int64_t>(run.size() / 128);
    }
    if (plan.messages.size() > static_cast<std::size_t>(blocks + 1) * 128)
        plan.messages.resize(static_cast<std::size_t>(blocks + 1) * 128);
    return plan;
}

// Walks the merged messages and builds one index per conference, plus PERSONAL.NDX for letters to
// the user. votes holds the byte offsets of headers that get no index record. A given personal
// name applies to the whole file; otherwise the name comes from the packet that each message came
// from.
std::map<std::string, std::string> expectedIndexes(const std::string& messages, const std::string& personal,
                                                   const std::vector<std::uint64_t>& votes, const PacketUsers& users)
{
    std::map<std::string, std::string> indexes;
    std::string personalName;
    if (!personal.empty()) {
        // The name is cut or filled with blanks to 25 characters, the width of the header field it
        // is compared with, so the comparison can be a plain equality.
        personalName = upper(personal.substr(0, 25));
        personalName.resize(25, ' ');
    }
    for (std::size_t block = 1; (block + 1) * 128 <= messages.size();) {
        const std::int32_t count = headerBlockCount(messages, block);
        if (count <= 0)
            break;
        const std::uint16_t conference = headerConference(messages, block);
        if (std::find(votes.begin(), votes.end(), block * 128) != votes.end()) {
            block += static_cast<std::size_t>(count);
            continue;
        }
        // Three digits at least: conference 7 goes to 007.NDX and 1234 to 1234.NDX.
        std::string name = std::to_string(conference);
        if (name.size() < 3)
            name.insert(0, 3 - name.size(), '0');
        // Block numbers in the index count from 1, so the header in block 1, right after the
        // packet's own, is recorded as 2. Only the low byte of the conference fits; the file name
        // carries the whole number.
        const std::string record =
            reference::msbin(static_cast<std::int32_t>(block) + 1) + static_cast<char>(conference & 0xFF);
        indexes[name + ".NDX"] += record;
        std::string forWhom = personalName;
        if (personal.empty()) {
            // users is in order of first block, so the last entry not beyond this block wins. Of
            // two sources that start at the same block, the first one added nothing and the second
            // one's name is used.
            for (const auto& [first, user] : users)
                if (first <= block) {
                    forWhom = upper(user.substr(0, 25));
                    forWhom.resize(25, ' ');
                    // A blank name must not match, or letters with an empty addressee would all
                    // land in PERSONAL.NDX.
                    if (forWhom.find_first_not_of(' ') == std::string::npos)
                        forWhom.clear();
                }
        }
        if (!forWhom.empty() && upper(messages.substr(block * 128 + 21, 25)) == forWhom)
            indexes["PERSONAL.NDX"] += record;
        block += static_cast<std::size_t>(count);
    }
    return indexes;
}

// Upper-case names let the rest of the harness look up CONTROL.DAT and its like directly, however
// the packer stored them.
PacketEntries packetEntries(const fs::path& archive)
{
    PacketEntries entries;
    for (const auto& [name, data] : zipEntries(archive))
        entries[upper(name)] = data;
    return entries;
}

namespace {

std::vector<reference::BoardSource> boardSources(const std::vector<PacketEntries>& sources,
                                                 const std::vector<std::string>& sourceMessages)
{
    std::vector<reference::BoardSource> boards;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const PacketEntries& entries = sources[i];
        boards.push_back({entries.count("CONTROL.DAT") ? entries.at("CONTROL.DAT") : "",
                          entries.count("DOOR.ID") ? entries.at("DOOR.ID") : "", sourceMessages[i]});
    }
    return boards;
}

} // namespace

// The boards are worked out from the messages left after duplicates are dropped. With fewer than
// two boards the plan's messages stand as they are; otherwise apartMessages adapts them to the
// conferences kept apart.
std::string expectedMessages(const std::vector<PacketEntries>& sources, const std::vector<std::string>& sourceMessages,
                             bool keepDuplicates)
{
    const MergePlan plan = planMerge(sourceMessages, boardIdsOf(sources), keepDuplicates);
    const reference::Boards boards = reference::boardsOf(boardSources(sources, plan.kept));
    return boards.ids.size() < 2 ? plan.messages : reference::apartMessages(plan.messages, boards);
}

// One id per source, empty without a CONTROL.DAT, so that positions match the sources; planMerge
// looks ids up by index.
std::vector<std::string> boardIdsOf(const std::vector<PacketEntries>& sources)
{
    std::vector<std::string> ids;
    for (const PacketEntries& entries : sources)
        ids.push_back(entries.count("CONTROL.DAT") ? reference::boardId(entries.at("CONTROL.DAT")) : "");
    return ids;
}

// With 12 letters, 2 packets and 3 duplicates this reads "NEW.qwk: 12 letters from 2 packets, 3
// duplicates left out."; without duplicates the last part is absent.
std::string summaryLine(const std::string& newPacket, std::size_t letters, std::size_t packets, std::size_t duplicates)
{
    return eol + newPacket + ": " + std::to_string(letters) + " letters from " + std::to_string(packets) + " packets"
           + (duplicates > 0 ? ", " + std::to_string(duplicates) + " duplicates left out" : "") + "." + eol;
}

std::size_t letterCount(const std::map<std::string, std::string>& files)
{
    std::size_t records = 0;
    // The length is tested first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    for (const auto& [name, data] : files)
        if (name.size() > 4 && upper(name.substr(name.size() - 4)) == ".NDX" && upper(name) != "PERSONAL.NDX")
            records += data.size() / 5;
    return records;
}

// Builds the whole expected packet apart from the message file. Keyed files are joined over all
// sources, indexes follow from the merged messages, and the remaining files come from the last
// packet. Adjustments for several boards come at the end, since they work on the joined files.
std::map<std::string, std::string> expectedPacketFiles(const std::vector<PacketEntries>& sources,
                                                       const std::vector<std::string>& sourceMessages,
                                                       const std::string& personal, bool keepDuplicates)
{
    const MergePlan plan = planMerge(sourceMessages, boardIdsOf(sources), keepDuplicates);
    PacketUsers users = plan.firstBlocks;
    for (std::size_t i = 0; i < sources.size(); ++i)
        users[i].second = sources[i].count("CONTROL.DAT") ? reference::userName(sources[i].at("CONTROL.DAT")) : "";
    // A copy, because the lookups with [] below need maps that are not const.
    std::vector<PacketEntries> entries = sources;
    std::map<std::string, std::string> files;
    std::uint64_t blocksBefore = 0;
    bool everyHeaders = true;
    std::vector<std::uint64_t> votes;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::uint64_t blocks = static_cast<std::uint64_t>(walkedBlocks(sourceMessages[i]));
        // The distance in bytes that the source's messages move: a source starting at block 6
        // moves by 5 * 128 = 640. limit is the end of its counted blocks in its own file.
        const std::uint64_t shift = (plan.firstBlocks[i].first - 1) * 128;
        const std::uint64_t limit = (blocks + 1) * 128;
        // Once one packet lacks HEADERS.DAT, or its keys cannot be moved, this stays false and the
        // part joined so far is erased after the loop. VOTING.DAT has no such rule: packets
        // without it are just passed over.
        everyHeaders = everyHeaders && entries[i].count("HEADERS.DAT") == 1;
        if (everyHeaders) {
            const auto moved = reference::movedKeys(entries[i]["HEADERS.DAT"], shift, limit, nullptr, plan.dropped[i]);
            everyHeaders = moved.has_value();
            files["HEADERS.DAT"] += moved.value_or("");
        }
        if (entries[i].count("VOTING.DAT") == 1) {
            if (const auto moved = reference::movedKeys(entries[i]["VOTING.DAT"], shift, limit, &votes, plan.dropped[i]))
                files["VOTING.DAT"] += *moved;
        }
        blocksBefore += blocks;
    }
    if (!everyHeaders)
        files.erase("HEADERS.DAT");

    const reference::Boards boards = reference::boardsOf(boardSources(sources, plan.kept));
    const bool apart = boards.ids.size() >= 2;
    const std::map<std::string, std::string> indexes =
        expectedIndexes(apart ? reference::apartMessages(plan.messages, boards) : plan.messages, personal, votes, users);
    std::set<std::uint16_t> conferences;
    // stoul stops at the dot, so "007.NDX" gives 7. PERSONAL.NDX must be left out, as a name
    // without leading digits would make it throw.
    for (const auto& [name, data] : indexes)
        if (name != "PERSONAL.NDX")
            conferences.insert(static_cast<std::uint16_t>(std::stoul(name)));
    files.insert(indexes.begin(), indexes.end());

    const std::map<std::string, std::string>& last = entries.back();
    std::vector<std::string> controls;
    for (const auto& packet : entries)
        controls.push_back(packet.count("CONTROL.DAT") ? packet.at("CONTROL.DAT") : "");
    // Hangs on the last packet alone: if it has no CONTROL.DAT, none is expected, even when
    // earlier packets had one.
    if (last.count("CONTROL.DAT"))
        files["CONTROL.DAT"] = apart ? reference::apartControl(last.at("CONTROL.DAT"), boards)
                                     : reference::mergedControl(controls, conferences);
    for (const auto& [name, data] : last)
        if (name == "DOOR.ID" || name == "TOREADER.EXT" || name == "NEWFILES.DAT" || name.rfind("BLT-", 0) == 0)
            files[name] = data;
    if (apart) {
        files["ZORVAK.MAP"] = reference::boardMapFile(boards);
        for (const char* keyed : {"HEADERS.DAT", "VOTING.DAT"})
            if (files.count(keyed))
                files[keyed] = reference::apartKeyed(files[keyed], boards);
        // This file came from the last packet, so its area numbers are changed by the numbering of
        // that packet's board, the last entry of boardOf.
        if (files.count("TOREADER.EXT"))
            files["TOREADER.EXT"] =
                reference::renumberedLines(files["TOREADER.EXT"], "AREA ", boards.numbers[boards.boardOf.back()]);
    }
    return files;
}

std::string boardsNote(const std::vector<fs::path>& sources)
{
    std::vector<PacketEntries> entries;
    for (const fs::path& source : sources)
        entries.push_back(packetEntries(source));
    return boardsNote(entries);
}

// Names each board once, in the order of first appearance, and ignores packets without an id.
// Fewer than two distinct boards give an empty string, so callers can add the result to the
// expected output in any case.
std::string boardsNote(const std::vector<PacketEntries>& sources)
{
    std::vector<std::string> ids;
    for (const PacketEntries& entries : sources) {
        const std::string id = entries.count("CONTROL.DAT") ? reference::boardId(entries.at("CONTROL.DAT")) : "";
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    if (ids.size() < 2)
        return "";
    std::string line = eol + "Note: packets from different boards (";
    for (std::size_t i = 0; i < ids.size(); ++i)
        line += (i == 0 ? "" : ", ") + ids[i];
    return line + "); their conferences are kept apart." + eol;
}

} // namespace e2e
