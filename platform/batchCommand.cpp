// platform/batchCommand.cpp
// Quoting for cmd.exe, the same code on every host so its table is tested everywhere.
#include "platform/batchCommand.h"

#include "platform/asciiCase.h"

namespace platform {

namespace {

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

} // namespace platform
