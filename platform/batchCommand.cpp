// platform/batchCommand.cpp
// Quoting for Windows command lines and cmd.exe, the same code on every host so its tables are tested everywhere.
#include "platform/batchCommand.h"

#include "platform/asciiCase.h"

namespace platform {

namespace {

// A word as the child's runtime splits it back out of the command line: between double quotes
// when it holds a blank or a quote, backslashes doubled where they come before a quote.
std::string quotedForWindows(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos)
        return word;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

bool unsafeForShell(std::string_view word)
{
    for (char c : word)
        if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

void appendQuoted(std::string& line, std::string_view word)
{
    line += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
        backslashes = c == '\\' ? backslashes + 1 : 0;
        line += c;
    }
    line.append(backslashes, '\\');
    line += '"';
}

} // namespace

bool isBatchFile(std::string_view path)
{
    while (!path.empty() && (path.back() == '.' || path.back() == ' '))
        path.remove_suffix(1);
    if (path.size() < 4)
        return false;
    const std::string_view extension = path.substr(path.size() - 4);
    return equalIgnoringCase(extension, ".bat") || equalIgnoringCase(extension, ".cmd");
}

std::optional<std::string> batchCommandLine(std::string_view script, const std::vector<std::string>& words)
{
    if (script.empty() || script.back() == '\\' || unsafeForShell(script))
        return std::nullopt;
    std::string line = "\"";
    appendQuoted(line, script);
    for (const std::string& word : words) {
        if (unsafeForShell(word))
            return std::nullopt;
        line += ' ';
        appendQuoted(line, word);
    }
    line += '"';
    return line;
}

std::string windowsCommandLine(const std::vector<std::string>& words)
{
    std::string commandLine;
    for (const std::string& word : words)
        commandLine += (commandLine.empty() ? "" : " ") + quotedForWindows(word);
    return commandLine;
}

} // namespace platform
