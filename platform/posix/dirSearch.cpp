// platform/posix/dirSearch.cpp
// DOS directory search over a POSIX directory: wildcard match, attribute filter, sorted results.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/dirSearch.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/asciiCase.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool isDotEntry(std::string_view name)
{
    return name == "." || name == "..";
}

// The DOS attributes of an entry with POSIX status `status` and name `name`. Anything that is
// neither a file nor a directory (a device, a pipe, a socket) counts as a system entry, so that
// the ordinary searches never hand one out to be opened.
std::uint8_t dosAttributes(const struct stat& status, std::string_view name)
{
    std::uint8_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= attributeDirectory;
    else if (!S_ISREG(status.st_mode))
        attributes |= attributeSystem;
    if ((status.st_mode & S_IWUSR) == 0)
        attributes |= attributeReadOnly;
    if (!name.empty() && name.front() == '.' && !isDotEntry(name))
        attributes |= attributeHidden;
    return attributes;
}

// DOS admits read-only and archive entries always, the other kinds only when asked for.
bool admitted(std::uint8_t entryAttributes, std::uint8_t searchAttributes)
{
    constexpr std::uint8_t askedOnly = attributeHidden | attributeSystem | attributeDirectory;
    return (entryAttributes & askedOnly & ~searchAttributes) == 0;
}

struct Match {
    std::string name;
    std::uint8_t attributes;
};

// The matches that the search attributes admit, sorted, into the search record; the first of them.
std::uint16_t handOut(std::vector<Match>& matches, std::uint8_t attributes, SearchRecord& search)
{
    std::sort(matches.begin(), matches.end(),
              [](const Match& a, const Match& b) { return lessIgnoringCase(a.name, b.name); });
    // Each kept name carries its attributes in one byte behind it, for findNext to hand out.
    for (const Match& match : matches)
        if (admitted(match.attributes, attributes))
            search.found.push_back(match.name + static_cast<char>(match.attributes));
    return findNext(search);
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

std::uint16_t findFirst(const text::ScratchText& pattern, std::uint8_t attributes, SearchRecord& search)
{
    search.found.clear();
    search.next = 0;
    search.name = text::ScratchText();
    search.attributes = 0;

    std::string_view whole = pattern.view();
    std::size_t lastSeparator = whole.find_last_of("\\/");
    std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    std::string_view namePattern = whole.substr(nameStart);

    std::vector<Match> matches;
    struct stat status;
    // One name that exists exactly as written, as every index file does from its second record
    // on: hostPath would hand back this very path, and a path that resolves proves its directory.
    // One stat then does the work of the walk below; anything else takes that walk.
    const bool plainName = !namePattern.empty() && !isDotEntry(namePattern) && !hasWildcard(namePattern);
    if (plainName && ::stat(exactHostPath(whole).c_str(), &status) == 0) {
        matches.push_back({std::string(namePattern), dosAttributes(status, namePattern)});
        return handOut(matches, attributes, search);
    }

    std::string directory = hostPath(whole.substr(0, nameStart));
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return errorPathNotFound;
    if (namePattern.empty() || isDotEntry(namePattern))
        return errorNoMoreFiles;

    if (!hasWildcard(namePattern)) {
        // One name: the case rule finds it without reading the whole directory.
        std::string path = hostPath(whole);
        std::string found = path.substr(directory.size());
        if (::stat(path.c_str(), &status) == 0 && matchesDosPattern(namePattern, found))
            matches.push_back({found, dosAttributes(status, found)});
    } else {
        DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
        if (stream == nullptr)
            return errorPathNotFound;
        std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + '/';
        while (dirent* entry = ::readdir(stream)) {
            std::string_view name(entry->d_name);
            if (isDotEntry(name) || !matchesDosPattern(namePattern, name))
                continue;
            // stat follows a link to what it names; a dangling link is no entry DOS could use.
            if (::stat((prefix + entry->d_name).c_str(), &status) == 0)
                matches.push_back({std::string(name), dosAttributes(status, name)});
        }
        ::closedir(stream);
    }

    return handOut(matches, attributes, search);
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

bool queryAttributes(const text::ScratchText& path, std::uint8_t& attributes)
{
    std::string_view whole = path.view();
    if (whole.empty() || hasWildcard(whole))
        return false;
    std::string host = hostPath(whole);
    struct stat status;
    if (::stat(host.c_str(), &status) != 0)
        return false;
    std::string_view name(host);
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    attributes = dosAttributes(status, name);
    return true;
}

} // namespace platform
