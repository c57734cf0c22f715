// bench/measure.cpp
// measure: runs a command, or a list of commands, and reports wall time and each process's peak memory.
//
// A benchmark tool, not program code: it calls the operating system directly.
//
//   measure [--trace] [--output FILE] -- program [arguments ...]
//   measure [--trace] [--output FILE] --script FILE   one command a line, split at blanks, run in turn
//
// Prints one line (appended to FILE with --output): "wall=SECONDS status=CODE tree=KB", in a plain
// run "cpu=SECONDS" (the time the root process itself was on a processor, its children left
// out, from /proc/PID/schedstat read while it is a zombie; left out where that file is missing) and, with
// --trace, "outside=SECONDS" and "rss:NAME=KB/COUNT" for every program name seen. Without --trace
// the peak memory is only that of the largest process of the tree (what getrusage reports for
// children). With --trace every process of the tree is followed with ptrace and its peak (VmHWM)
// is read just before it ends, the last moment the kernel still holds it; "outside" is then the
// root's wall time less the lifetimes of its direct child processes (not its threads): its own
// work. Tracing slows each process start a little, so time with plain runs and take memory from a
// traced one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Peak {
    long kilobytes = 0;
    int count = 0;
};

struct Result {
    double wall = 0;
    double outside = 0;
    double cpu = 0;
    bool cpuKnown = false;
    int status = 0;
    long treeKilobytes = 0;
    bool traced = false;
    std::map<std::string, Peak> peaks;
};

double now()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}

[[noreturn]] void execOrDie(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[0], std::strerror(errno));
    // _exit: the forked copy must not run the parent's exit handlers or flush its buffers twice.
    ::_exit(127);
}

void recordPeak(pid_t pid, Result& result)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string name = "?";
    long kilobytes = 0;
    pid_t group = pid;
    while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0)
            name = line.substr(line.find_first_not_of(" \t", 5));
        else if (line.rfind("Tgid:", 0) == 0)
            group = static_cast<pid_t>(std::atol(line.c_str() + 5));
        else if (line.rfind("VmHWM:", 0) == 0)
            kilobytes = std::atol(line.c_str() + 6);
    }
    // A thread shows its process's memory, which the process itself reports as it ends; a vfork
    // child that never reached exec has none of its own.
    if (group != pid || kilobytes == 0)
        return;
    Peak& peak = result.peaks[name];
    peak.kilobytes = std::max(peak.kilobytes, kilobytes);
    ++peak.count;
}

// The thread group of the task: the process a thread belongs to. 0 when it cannot be read.
pid_t threadGroupOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Tgid:", 0) == 0)
            return static_cast<pid_t>(std::atol(line.c_str() + 5));
    return 0;
}

void runPlain(const std::vector<std::string>& words, Result& result)
{
    const double start = now();
    const pid_t child = ::fork();
    if (child == 0)
        execOrDie(words);
    int status = 0;
    rusage usage{};
    // Ended but not yet reaped, the process still has its own processor time to read.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    const double end = now();
    std::ifstream schedstat("/proc/" + std::to_string(child) + "/schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) {
        result.cpu += nanoseconds / 1e9;
        result.cpuKnown = true;
    }
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wall += end - start;
    result.treeKilobytes = std::max(result.treeKilobytes, usage.ru_maxrss);
    if (result.status == 0)
        result.status = exitCode(status);
}

// False when the kernel refuses tracing (a container without ptrace); the caller then runs plain.
bool runTraced(const std::vector<std::string>& words, Result& result)
{
    const pid_t root = ::fork();
    if (root == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::raise(SIGSTOP);
        execOrDie(words);
    }
    int status = 0;
    ::waitpid(root, &status, 0);
    if (!WIFSTOPPED(status)) {
        return false;
    }
    const long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE
                         | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (::ptrace(PTRACE_SETOPTIONS, root, nullptr, reinterpret_cast<void*>(options)) != 0) {
        ::kill(root, SIGKILL);
        ::waitpid(root, &status, 0);
        return false;
    }
    const double start = now();
    std::set<pid_t> live{root};
    std::map<pid_t, double> born;
    std::map<pid_t, pid_t> parentOf;
    double childTime = 0;
    double end = start;
    ::ptrace(PTRACE_CONT, root, nullptr, nullptr);
    while (!live.empty()) {
        rusage usage{};
        const pid_t pid = ::wait4(-1, &status, __WALL, &usage);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            live.erase(pid);
            if (pid == root) {
                end = now();
                result.status = result.status == 0 ? exitCode(status) : result.status;
                result.treeKilobytes = std::max(result.treeKilobytes, usage.ru_maxrss);
            } else if (parentOf.count(pid) != 0 && parentOf[pid] == root && born.count(pid) != 0) {
                childTime += now() - born[pid];
            }
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        live.insert(pid);
        int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) {
            recordPeak(pid, result);
        } else if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
            unsigned long newPid = 0;
            ::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &newPid);
            live.insert(static_cast<pid_t>(newPid));
            // A thread of the root is its own work, not a child: its lifetime is not taken off.
            const bool thread = event == PTRACE_EVENT_CLONE && threadGroupOf(static_cast<pid_t>(newPid)) == threadGroupOf(pid);
            if (!thread) {
                born[static_cast<pid_t>(newPid)] = now();
                parentOf[static_cast<pid_t>(newPid)] = pid;
            }
        }
        // Our own stops (events, the stop of a newly followed process) are swallowed; real signals
        // such as SIGCHLD go on to the process.
        if (event != 0 || signal == SIGSTOP || signal == SIGTRAP)
            signal = 0;
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    result.wall += end - start;
    result.outside += (end - start) - childTime;
    result.traced = true;
    return true;
}

void run(const std::vector<std::string>& words, bool trace, Result& result)
{
    if (!trace || !runTraced(words, result))
        runPlain(words, result);
}

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t position = 0;
    while (position < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", position);
        if (start == std::string::npos)
            break;
        const std::size_t end = line.find_first_of(" \t", start);
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        position = end == std::string::npos ? line.size() : end;
    }
    return words;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: measure [--trace] -- program [arguments ...]\n"
                         "       measure [--trace] --script FILE\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    bool trace = false;
    std::string script;
    std::string output;
    int next = 1;
    std::vector<std::string> command;
    for (; next < argc; ++next) {
        const std::string arg = argv[next];
        if (arg == "--trace") {
            trace = true;
        } else if (arg == "--script" && next + 1 < argc) {
            script = argv[++next];
        } else if (arg == "--output" && next + 1 < argc) {
            output = argv[++next];
        } else if (arg == "--") {
            command.assign(argv + next + 1, argv + argc);
            break;
        } else {
            usage();
        }
    }
    if (script.empty() == command.empty())
        usage();

    Result result;
    if (!script.empty()) {
        std::ifstream lines(script);
        if (!lines) {
            std::fprintf(stderr, "measure: cannot read %s\n", script.c_str());
            return 2;
        }
        std::string line;
        while (std::getline(lines, line)) {
            const std::vector<std::string> words = splitWords(line);
            if (!words.empty())
                run(words, trace, result);
        }
    } else {
        run(command, trace, result);
    }

    // Appended, so that one file collects the runs of a series.
    std::FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "a");
    if (out == nullptr) {
        std::fprintf(stderr, "measure: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 2;
    }
    std::fprintf(out, "wall=%.6f status=%d tree=%ld", result.wall, result.status, result.treeKilobytes);
    if (result.cpuKnown)
        std::fprintf(out, " cpu=%.6f", result.cpu);
    if (result.traced) {
        std::fprintf(out, " outside=%.6f", result.outside);
        for (const auto& [name, peak] : result.peaks)
            std::fprintf(out, " rss:%s=%ld/%d", name.c_str(), peak.kilobytes, peak.count);
    }
    std::fprintf(out, "\n");
    return std::fclose(out) == 0 ? 0 : 2;
}
