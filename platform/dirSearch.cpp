// platform/dirSearch.cpp
// The DOS wildcard match, the steps of a search and the hand-out of its sorted matches.
#include "platform/dirSearch.h"

#include "platform/asciiCase.h"
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"

#include <algorithm>

namespace platform {

namespace {

// One part (name or extension) against its pattern part: "*" any run, "?" any one character.
bool matchesPart(std::string_view pattern, std::string_view part)
{
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (s < part.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = s;
        } else if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(part[s]))) {
            ++p;
            ++s;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            s = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Name and extension, split at the last "."; the extension without its ".".
void splitAtLastDot(std::string_view whole, std::string_view& name, std::string_view& extension)
{
    std::size_t dot = whole.rfind('.');
    if (dot == std::string_view::npos) {
        name = whole;
        extension = {};
    } else {
        name = whole.substr(0, dot);
        extension = whole.substr(dot + 1);
    }
}

// DOS admits read-only and archive entries always, the other kinds only when asked for.
bool admitted(std::uint8_t entryAttributes, std::uint8_t searchAttributes)
{
    constexpr std::uint8_t askedOnly = attributeHidden | attributeSystem | attributeDirectory;
    return (entryAttributes & askedOnly & ~searchAttributes) == 0;
}

} // namespace

bool matchesDosPattern(std::string_view pattern, std::string_view name)
{
    std::string_view patternName;
    std::string_view patternExtension;
    std::string_view entryName;
    std::string_view entryExtension;
    splitAtLastDot(pattern, patternName, patternExtension);
    splitAtLastDot(name, entryName, entryExtension);
    return matchesPart(patternName, entryName) && matchesPart(patternExtension, entryExtension);
}

namespace {

// The matches that the search attributes admit, sorted, into the search record; the first of them.
std::uint16_t handOutMatches(std::vector<SearchMatch>& matches, std::uint8_t attributes, SearchRecord& search)
{
    std::sort(matches.begin(), matches.end(),
              [](const SearchMatch& a, const SearchMatch& b) { return lessIgnoringCase(a.name, b.name); });
    // Each kept name carries its attributes in one byte behind it, for findNext to hand out.
    for (const SearchMatch& match : matches)
        if (admitted(match.attributes, attributes))
            search.found.push_back(match.name + static_cast<char>(match.attributes));
    return findNext(search);
}

} // namespace

std::uint16_t findFirst(const text::ScratchText& pattern, std::uint8_t attributes, SearchRecord& search)
{
    search.found.clear();
    search.next = 0;
    search.name = text::ScratchText();
    search.attributes = 0;

    std::string_view whole = pattern.view();
    std::size_t lastSeparator = whole.find_last_of(hostDirectoryEnds);
    std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    std::string_view namePattern = whole.substr(nameStart);

    std::vector<SearchMatch> matches;
    // One name that exists exactly as written, as every index file does from its second record
    // on: a path that resolves proves its directory, so one look does the work of the search.
    const bool plainName = !namePattern.empty() && !isDotEntry(namePattern) && !hasWildcard(namePattern);
    if (plainName && hostExactEntry(whole, namePattern, matches))
        return handOutMatches(matches, attributes, search);

    std::string directory = hostPath(whole.substr(0, nameStart));
    if (!hostIsDirectory(directory))
        return errorPathNotFound;
    if (namePattern.empty() || isDotEntry(namePattern))
        return errorNoMoreFiles;
    if (!hostFindEntries(directory, whole, namePattern, matches))
        return errorPathNotFound;
    return handOutMatches(matches, attributes, search);
}

bool queryAttributes(const text::ScratchText& path, std::uint8_t& attributes)
{
    std::string_view whole = path.view();
    return !whole.empty() && !hasWildcard(whole) && hostAttributes(hostPath(whole), attributes);
}

std::uint16_t findNext(SearchRecord& search)
{
    if (search.next >= search.found.size())
        return errorNoMoreFiles;
    const std::string& entry = search.found[search.next++];
    search.name = text::ScratchText(std::string_view(entry).substr(0, entry.size() - 1));
    search.attributes = static_cast<std::uint8_t>(entry.back());
    return 0;
}

} // namespace platform
