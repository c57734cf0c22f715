// archivers/archiverSupport.cpp
// What pkunzip.exe and pkzip.exe share: messages, exit codes, names and directories.
#include "archivers/archiverSupport.h"

#include "platform/console.h"
#include "platform/hostFiles.h"
#include "platform/paths.h"
#include "text/boundedText.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <cstdio>   // fprintf to stderr for the report that must not ask for memory
#include <new>

namespace archivers {

void reportFailure(const char* program, const std::string& message)
{
    // Through the console layer, which shows a name outside ASCII on a Windows console as the
    // characters it stands for; one write, so the line never interleaves with another's.
    const std::string line = std::string(program) + ": " + message + std::string(platform::lineEnd);
    platform::writeStandardError(line.data(), line.size());
}

int failByException(const char* program, const std::exception& problem)
{
    platform::removeTempFiles();
    // The library's own words for a refused allocation say nothing to a user.
    const bool memory = dynamic_cast<const std::bad_alloc*>(&problem) != nullptr;
    std::fprintf(stderr, "%s: %s\n", program, memory ? "not enough memory" : problem.what());
    return exitFailure;
}

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string_view baseName(std::string_view path)
{
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool sameNameIgnoringCase(std::string_view first, std::string_view second)
{
    return first.size() == second.size() && nameKey(first) == nameKey(second);
}

std::string nameKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    // Bounded texts hold 255 characters, and an entry name in an archive may be longer.
    for (std::size_t at = 0; at < name.size(); at += text::scratchCapacity) {
        const std::size_t count = std::min<std::size_t>(text::scratchCapacity, name.size() - at);
        key += text::upperCase(text::ScratchText(name.substr(at, count))).view();
    }
    return key;
}

std::string hostDirectory(std::string_view dosDirectory)
{
    std::string_view trimmed = dosDirectory;
    while (!trimmed.empty() && isPathSeparator(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.empty())
        return platform::hostPath(dosDirectory.empty() ? "." : "\\");
    return platform::hostPath(trimmed);
}

} // namespace archivers
