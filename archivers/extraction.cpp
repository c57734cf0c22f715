// archivers/extraction.cpp
// pkunzip.exe's work: extracts the entries that DOS file specs select from a zip archive into one directory.
#include "archivers/extraction.h"

#include "archivers/archiverSupport.h"
#include "archivers/zipReader.h"
#include "platform/asciiCase.h"
#include "platform/dirSearch.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archivers {

namespace {

using platform::HostError;
namespace zip = archivers::zip;

constexpr const char* programName = "pkunzip.exe";
constexpr std::size_t readChunk = 65536;

// Paths kept in the order they were added, each as the length it shares with the one before and
// the rest of it: the 65,536 paths of a packet's index files cost little more than their names' ends.
struct PathList {
    std::string bytes;
    std::string last;
    std::size_t count = 0;
};

// A length as 7 bits a byte, the high bit set on every byte but the last.
void putLength(std::string& bytes, std::size_t length)
{
    for (; length >= 0x80; length >>= 7)
        bytes.push_back(static_cast<char>(0x80 | (length & 0x7F)));
    bytes.push_back(static_cast<char>(length));
}

std::size_t takeLength(const std::string& bytes, std::size_t& at)
{
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return length;
    }
}

void addPath(PathList& list, const std::string& path)
{
    const auto differ = std::mismatch(list.last.begin(), list.last.end(), path.begin(), path.end()).first;
    const std::size_t shared = static_cast<std::size_t>(differ - list.last.begin());
    putLength(list.bytes, shared);
    putLength(list.bytes, path.size() - shared);
    list.bytes.append(path, shared);
    list.last = path;
    ++list.count;
}

// A list's paths in turn, from its first.
struct PathWalk {
    std::size_t at = 0;
    std::string path;
};

const std::string& nextPath(const PathList& list, PathWalk& walk)
{
    const std::size_t shared = takeLength(list.bytes, walk.at);
    const std::size_t rest = takeLength(list.bytes, walk.at);
    walk.path.resize(shared);
    walk.path.append(list.bytes, walk.at, rest);
    walk.at += rest;
    return walk.path;
}

// What the checks chose, kept small: an archive may hold 65,536 index files, and each entry is
// read again from the directory when its data is extracted rather than held until then.
struct Plan {
    std::vector<bool> selected;   // a flag for each directory entry, in the directory's order
    PathList finalPaths;          // host paths of the selected entries, in the same order
    PathList tempPaths;           // the temporary files made so far, in the same order
    std::size_t moved = 0;        // of them renamed into their final places
};

// The selected entries' stored names (as text) while the checks run: one arena and where each starts.
struct PlannedNames {
    std::string bytes;
    std::vector<std::size_t> starts;
};

std::string_view nameOf(const PlannedNames& names, std::size_t index)
{
    const std::size_t end = index + 1 < names.starts.size() ? names.starts[index + 1] : names.bytes.size();
    return std::string_view(names.bytes).substr(names.starts[index], end - names.starts[index]);
}

void fail(const std::string& message)
{
    reportFailure(programName, message);
}

bool namesNoFile(std::string_view base)
{
    return base.empty() || base == "." || base == "..";
}

// The whole directory read once before anything is chosen, so a malformed record stops the run
// with that one line, whatever the records before it select.
bool checkDirectory(zip::Archive& archive, std::string& problem)
{
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    while (zip::nextEntry(archive, cursor, entry, problem)) {
    }
    return problem.empty();
}

// Two entries landing on one name would leave whichever came last, without a word. Each later
// one is named with the first of its name: one line an entry, found by sorting the names.
bool checkDistinctNames(const PlannedNames& names)
{
    const auto baseOf = [&](std::uint32_t i) { return archivers::baseName(nameOf(names, i)); };
    const std::vector<std::uint32_t> groups = archivers::groupsOf(
        names.starts.size(),
        [&](std::uint32_t a, std::uint32_t b) { return platform::lessIgnoringCase(baseOf(a), baseOf(b)); },
        [&](std::uint32_t a, std::uint32_t b) { return platform::equalIgnoringCase(baseOf(a), baseOf(b)); });
    constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> firstOfGroup(groups.size(), none);
    bool ok = true;
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        std::uint32_t& first = firstOfGroup[groups[i]];
        if (first == none) {
            first = i;
            continue;
        }
        fail("entries " + std::string(nameOf(names, first)) + " and " + std::string(nameOf(names, i))
             + " would both be written as " + std::string(baseOf(i)));
        ok = false;
    }
    return ok;
}

// Chooses the entries and where each goes; writes nothing. Every problem found is reported, so one
// run shows them all, and any of them stops the run before a file is touched. A spec that matches
// nothing is reported and sets `unmatched` only: the packet simply lacks that file, and the
// entries the other specs select are still extracted.
bool planExtractions(zip::Archive& archive, const ExtractionRequest& request, const std::string& archiveHost,
                     Plan& plan, bool& unmatched)
{
    bool ok = true;
    std::vector<bool> specMatched(request.specs.size(), false);
    PlannedNames names;
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    std::string problem;
    while (zip::nextEntry(archive, cursor, entry, problem)) {
        plan.selected.push_back(false);
        const std::string stored = zip::entryText(entry);
        const std::string_view name = stored;
        if (!name.empty() && name.back() == '/')
            continue;   // a directory: the files land flat, so there is nothing to make
        const std::string_view base = archivers::baseName(name);
        bool selected = request.specs.empty();
        for (std::size_t s = 0; s < request.specs.size(); ++s) {
            if (platform::matchesDosPattern(request.specs[s], base)) {
                specMatched[s] = true;
                selected = true;
            }
        }
        if (!selected)
            continue;
        if (namesNoFile(base)) {
            fail("refusing entry " + stored + ": it names no file");
            ok = false;
            continue;
        }
        plan.selected.back() = true;
        names.starts.push_back(names.bytes.size());
        names.bytes += stored;
        // The stored base name, not the case the filespec was typed in, through the case rule of
        // hostPath: a file of that name in another case already there is the one replaced (or the
        // one that stops a run without -o), so the directory never holds two names that differ
        // only in case. Zorvak asks for "messages.dat" and opens "...\messages.dat" by the same
        // rule, which finds the "MESSAGES.DAT" written here.
        addPath(plan.finalPaths, platform::hostPath(request.targetDir + std::string(base)));
    }
    if (!problem.empty()) {
        // checkDirectory read it whole a moment ago; only a file changed since gets here.
        fail("cannot open archive " + request.archive + ": " + problem);
        return false;
    }
    ok = checkDistinctNames(names) && ok;
    // One line for them all: Zorvak asks for several files a packet may well lack.
    std::string unmatchedSpecs;
    for (std::size_t s = 0; s < request.specs.size(); ++s) {
        if (!specMatched[s])
            unmatchedSpecs += (unmatchedSpecs.empty() ? "" : ", ") + request.specs[s];
    }
    if (!unmatchedSpecs.empty()) {
        fail("no entry of " + request.archive + " matches " + unmatchedSpecs);
        unmatched = true;
    }
    PathWalk finalPaths;
    for (std::size_t i = 0; i < plan.finalPaths.count; ++i) {
        const std::string& finalPath = nextPath(plan.finalPaths, finalPaths);
        switch (platform::hostKind(finalPath)) {
        case platform::HostKind::missing:
            // A name no file can have (longer than the file system allows) would fail at its
            // rename, after the entries before it had taken their places.
            if (const HostError error = platform::checkHostName(finalPath); error != 0) {
                fail("cannot write " + finalPath + ": " + platform::hostErrorText(error));
                ok = false;
            }
            break;
        case platform::HostKind::regularFile:
            // With -o the entry would take the archive's place, and the archive would be lost.
            if (platform::sameHostFile(finalPath, archiveHost)) {
                fail("refusing entry " + std::string(nameOf(names, i)) + ": it would replace " + request.archive);
                ok = false;
            } else if (!request.overwrite) {
                fail(finalPath + " exists already (-o replaces it)");
                ok = false;
            }
            break;
        default:
            fail(finalPath + " exists and is not a file");
            ok = false;
            break;
        }
    }
    return ok;
}

// Reads the whole entry into a temporary file beside its final place; its size and CRC are
// checked as its data ends.
bool extractToTemporary(zip::Archive& archive, const zip::Entry& entry, const std::string& targetHost,
                        std::vector<char>& buffer, Plan& plan)
{
    platform::HostFile file;
    std::string tempPath;
    HostError error = platform::createTempFile(targetHost, file, tempPath);
    if (error != 0) {
        fail("cannot create a file in " + targetHost + ": " + platform::hostErrorText(error));
        return false;
    }
    addPath(plan.tempPaths, tempPath);
    std::string problem;
    zip::EntryData data;
    if (zip::openEntryData(archive, entry, zip::DataMode::decoded, data, problem)) {
        for (;;) {
            std::size_t got = 0;
            if (!zip::readEntryData(archive, data, buffer.data(), buffer.size(), got, problem) || got == 0)
                break;
            if (platform::pendingInterrupt() != 0) {
                problem = "interrupted";
                break;
            }
            error = platform::writeHostFile(file, buffer.data(), got);
            if (error != 0) {
                problem = "writing " + tempPath + ": " + platform::hostErrorText(error);
                break;
            }
        }
    }
    zip::closeEntryData(data);
    error = platform::closeHostFile(file);
    if (problem.empty() && error != 0)
        problem = "writing " + tempPath + ": " + platform::hostErrorText(error);
    if (!problem.empty()) {
        fail("cannot extract " + zip::entryText(entry) + ": " + problem);
        return false;
    }
    return true;
}

// The directory walked once more, each selected entry extracted as the walk reaches it.
bool extractSelected(zip::Archive& archive, const ExtractionRequest& request, const std::string& targetHost,
                     Plan& plan)
{
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    std::string problem;
    std::vector<char> buffer(readChunk);
    // Up to the last selected entry only: the directory has been read whole twice already.
    for (std::size_t i = 0; plan.tempPaths.count < plan.finalPaths.count && i < plan.selected.size(); ++i) {
        if (!zip::nextEntry(archive, cursor, entry, problem)) {
            // Only a file changed since gets here.
            fail("cannot open archive " + request.archive + ": " + problem);
            return false;
        }
        if (plan.selected[i] && !extractToTemporary(archive, entry, targetHost, buffer, plan))
            return false;
    }
    return true;
}

bool moveIntoPlace(Plan& plan, bool overwrite)
{
    PathWalk tempPaths;
    PathWalk finalPaths;
    for (; plan.moved < plan.tempPaths.count; ++plan.moved) {
        const std::string& tempPath = nextPath(plan.tempPaths, tempPaths);
        const std::string& finalPath = nextPath(plan.finalPaths, finalPaths);
        // Without -o an existing name stays even if it appeared since the plan was made.
        const HostError error = platform::renameHostFile(tempPath, finalPath, overwrite);
        if (error != 0) {
            fail("cannot write " + finalPath + ": " + platform::hostErrorText(error));
            return false;
        }
    }
    return true;
}

} // namespace

int extractArchive(const ExtractionRequest& request)
{
    const std::string targetHost = archivers::hostDirectory(request.targetDir);
    if (platform::hostKind(targetHost) != platform::HostKind::directory) {
        fail("target directory " + request.targetDir + " does not exist");
        return archivers::exitFailure;
    }
    const std::string archiveHost = platform::hostPath(request.archive);
    zip::Archive archive;
    std::string problem;
    if (!zip::openArchive(archiveHost, archive, problem) || !checkDirectory(archive, problem)) {
        fail("cannot open archive " + request.archive + ": " + problem);
        zip::closeArchive(archive);
        return archivers::exitFailure;
    }
    Plan plan;
    bool unmatched = false;
    bool ok = planExtractions(archive, request, archiveHost, plan, unmatched);
    // Every selected entry is read and checked before the first one takes its final name, so a bad
    // entry leaves no file of this run behind.
    ok = ok && extractSelected(archive, request, targetHost, plan);
    // An interrupt that came while the last entry was checked still leaves nothing behind.
    if (ok && platform::pendingInterrupt() != 0) {
        fail("interrupted; nothing extracted");
        ok = false;
    }
    ok = ok && moveIntoPlace(plan, request.overwrite);
    PathWalk tempPaths;
    for (std::size_t i = 0; i < plan.tempPaths.count; ++i) {
        const std::string& tempPath = nextPath(plan.tempPaths, tempPaths);
        if (i >= plan.moved)
            platform::removeHostFile(tempPath);
    }
    zip::closeArchive(archive);
    return ok && !unmatched ? archivers::exitSuccess : archivers::exitFailure;
}

} // namespace archivers
