// platform/childProgram.cpp
// The word rule of a child's argument text, the quoting that keeps a word whole, and a child's run up to the host.
#include "platform/childProgram.h"

#include "platform/hostLayer.h"
#include "platform/paths.h"
#include "platform/recordFile.h"
#include "platform/runCleanup.h"

namespace platform {

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::size_t closingQuote(std::string_view text, std::size_t open)
{
    for (std::size_t at = open + 1; at < text.size(); ++at)
        if (text[at] == '"' && (at + 1 == text.size() || isBlank(text[at + 1])))
            return at;
    return std::string_view::npos;
}

std::string quotedWord(std::string_view word)
{
    bool needsQuotes = !word.empty() && word.front() == '"';
    for (char c : word)
        needsQuotes = needsQuotes || isBlank(c);
    return needsQuotes ? "\"" + std::string(word) + "\"" : std::string(word);
}

std::vector<std::string> argumentWords(std::string_view arguments)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < arguments.size()) {
        if (isBlank(arguments[at])) {
            ++at;
            continue;
        }
        const std::size_t close = arguments[at] == '"' ? closingQuote(arguments, at) : std::string_view::npos;
        if (close != std::string_view::npos) {
            words.emplace_back(arguments.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        const std::size_t start = at;
        while (at < arguments.size() && !isBlank(arguments[at]))
            ++at;
        words.emplace_back(arguments.substr(start, at - start));
    }
    return words;
}

std::uint16_t runChild(const text::ScratchText& program, std::string_view arguments)
{
    return runHostProgram(hostPath(program.view()), arguments);
}

std::uint16_t runHostProgram(const std::string& hostProgram, std::string_view arguments)
{
    // The child sees every record written and no file of ours open.
    settleRecordFiles();
    if (hostProgram.empty())
        return childNotStarted;
    std::string path = hostProgram;
    std::vector<std::string> words = argumentWords(arguments);
    const std::uint16_t status = hostRunChild(path, words);
    // A child ended by our interrupt, or one that came while it ran, is the run's end, not a
    // failure of that step.
    stopWhenInterrupted();
    return status;
}

} // namespace platform
