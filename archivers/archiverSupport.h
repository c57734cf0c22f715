// archivers/archiverSupport.h
// What pkunzip.exe and pkzip.exe share: messages, exit codes, names and directories.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace archivers {

// Exit codes of both programs. exitUnmatched is pkunzip.exe's alone: every entry the specs
// matched was extracted, but a spec matched nothing (a packet lacks a file it may well lack).
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr int exitUnmatched = 11;

// One line on standard error: "<program>: <message>".
void reportFailure(const char* program, const std::string& message);

// For main's handler of an exception (only the standard library throws, when memory runs out):
// removes every temporary file still there, reports the exception on standard error without
// asking for memory, and gives exitFailure.
int failByException(const char* program, const std::exception& problem);

bool isPathSeparator(char c);

// The text after the last "/" or "\" (archives made under DOS store "\"); all of it when there is none.
std::string_view baseName(std::string_view path);

// Equal ignoring the case of the ASCII letters, as DOS compares file names.
bool sameNameIgnoringCase(std::string_view first, std::string_view second);

// The name with its ASCII letters raised, of any length: two names are the same ignoring case
// exactly when their keys are equal, so a lookup by key finds them without comparing every pair.
std::string nameKey(std::string_view name);

// The host path of a directory written in the DOS view, with or without its final separator;
// the empty text is the current directory. The case rule of hostPath applies to every component.
std::string hostDirectory(std::string_view dosDirectory);

// The group of each of `count` items numbered from 0: equal numbers for the items that `same`
// puts together once they are sorted by `less`, so the items alike are found by sorting, not by
// comparing every pair.
template <typename Less, typename Same>
std::vector<std::uint32_t> groupsOf(std::size_t count, Less less, Same same)
{
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), less);
    std::vector<std::uint32_t> groups(count);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && !same(order[i - 1], order[i]))
            ++group;
        groups[order[i]] = group;
    }
    return groups;
}

} // namespace archivers
