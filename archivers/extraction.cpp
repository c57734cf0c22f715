// archivers/extraction.cpp
// pkunzip.exe's work: extracts the entries that DOS file specs select from a zip archive into one directory.
#include "archivers/extraction.h"

#include "archivers/archiverSupport.h"
#include "archivers/otherArchives.h"
#include "archivers/zipReader.h"
#include "platform/asciiCase.h"
#include "platform/dirSearch.h"
#include "platform/hostFiles.h"
#include "platform/hostNames.h"
#include "platform/interrupts.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace archivers {

namespace {

using platform::HostError;
namespace zip = archivers::zip;
namespace other = archivers::other;
using other::EntryKind;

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

// One archive of either kind, walked entry by entry: zip through the own reader, which reads its
// directory again for each walk, the other formats through libarchive, which reads them front to
// back, so that each walk opens them anew.
struct Source {
    const char* format = nullptr;   // nullptr: zip
    std::string hostPath;
    zip::Archive zipArchive;
    zip::DirectoryCursor cursor;
    zip::Entry zipEntry;
    zip::EntryData zipData;
    other::Archive otherArchive;
    other::Entry otherEntry;
    bool walked = false;
};

// What the checks need of an entry, whatever its format.
struct EntryFacts {
    std::string name;   // as text
    EntryKind kind = EntryKind::file;
    std::uint64_t size = 0;   // as stated; 0 when it states none
};

// A folder is an entry whose name ends in "/". Only a Unix packer stores a file's type, in the
// high half of the attributes; to the others every other entry is a file.
EntryKind zipKind(const zip::Entry& entry, std::string_view name)
{
    if (!name.empty() && name.back() == '/')
        return EntryKind::directory;
    if ((entry.versionMadeBy >> 8) != 3)
        return EntryKind::file;
    switch ((entry.externalAttributes >> 16) & 0170000) {
    case 0:
    case 0100000:
        return EntryKind::file;
    case 0120000:
        return EntryKind::symbolicLink;
    case 0020000:
    case 0060000:
        return EntryKind::device;
    default:
        return EntryKind::other;
    }
}

bool openSource(const std::string& archiveHost, Source& source, std::string& problem)
{
    source.hostPath = archiveHost;
    platform::HostFile file;
    std::uint64_t size = 0;
    if (const HostError error = platform::openHostFileForReading(archiveHost, file, size); error != 0) {
        problem = platform::hostErrorText(error);
        return false;
    }
    unsigned char head[other::headLength];
    std::size_t got = 0;
    const HostError error = platform::readHostFileAt(file, 0, head, sizeof head, got);
    platform::closeHostFile(file);
    if (error != 0) {
        problem = "read error: " + platform::hostErrorText(error);
        return false;
    }
    source.format = other::formatOf(head, got);
    if (source.format != nullptr)
        return other::openArchive(archiveHost, source.format, source.otherArchive, problem);
    return zip::openArchive(archiveHost, source.zipArchive, problem)
           && zip::checkSeparateEntries(source.zipArchive, problem);
}

void closeSource(Source& source)
{
    zip::closeEntryData(source.zipData);
    zip::closeArchive(source.zipArchive);
    other::closeArchive(source.otherArchive);
}

// From the first entry again.
bool startWalk(Source& source, std::string& problem)
{
    if (source.format == nullptr) {
        zip::startDirectory(source.zipArchive, source.cursor);
        return true;
    }
    if (source.walked && !other::openArchive(source.hostPath, source.format, source.otherArchive, problem))
        return false;
    source.walked = true;
    return true;
}

// False at the end (problem empty) or when the walk cannot go on.
bool nextOfWalk(Source& source, EntryFacts& facts, std::string& problem)
{
    if (source.format == nullptr) {
        if (!zip::nextEntry(source.zipArchive, source.cursor, source.zipEntry, problem))
            return false;
        facts.name = zip::entryText(source.zipEntry);
        facts.kind = zipKind(source.zipEntry, facts.name);
        facts.size = source.zipEntry.size;
        return true;
    }
    if (!other::nextEntry(source.otherArchive, source.otherEntry, problem))
        return false;
    facts.name = source.otherEntry.name;
    facts.kind = source.otherEntry.kind;
    if (!facts.name.empty() && facts.name.back() == '/')
        facts.kind = EntryKind::directory;
    facts.size = source.otherEntry.size;
    return true;
}

// The data of the entry the walk is at.
bool openData(Source& source, std::string& problem)
{
    return source.format != nullptr
           || zip::openEntryData(source.zipArchive, source.zipEntry, zip::DataMode::decoded, source.zipData, problem);
}

bool readData(Source& source, void* bytes, std::size_t capacity, std::size_t& got, std::string& problem)
{
    if (source.format == nullptr)
        return zip::readEntryData(source.zipArchive, source.zipData, bytes, capacity, got, problem);
    return other::readEntryData(source.otherArchive, source.otherEntry, bytes, capacity, got, problem);
}

// Why an entry that is not a file is left out.
const char* notAFile(EntryKind kind)
{
    switch (kind) {
    case EntryKind::symbolicLink:
        return "it is a symbolic link, not a file";
    case EntryKind::hardLink:
        return "it is a hard link, not a file";
    case EntryKind::device:
        return "it is a device, not a file";
    default:
        return "it is not a file";
    }
}

// What became of a selected entry.
enum class Fate : std::uint8_t {
    planned,     // its name passed the checks
    skipped,     // named on standard error and left out
    extracted,   // its data verified in its temporary file
};

// What the checks chose, kept small: an archive may hold 65,536 index files, and each entry is
// read again from the directory when its data is extracted rather than held until then. The
// lists after `selected` hold one item for each selected entry, in the directory's order.
struct Plan {
    std::vector<bool> selected;        // a flag for each directory entry, in the directory's order
    std::vector<Fate> fates;
    // The entries that share their base name ignoring case with another: equal group numbers
    // for the entries of one name, and each one's stored name. Few archives have any.
    struct Twin {
        std::uint32_t group;
        std::string name;
    };
    std::unordered_map<std::uint32_t, Twin> twins;
    PathList finalPaths;               // host paths (empty for an entry skipped by its name)
    PathList tempPaths;                // the temporary files, one for each entry reached (empty: none)
    std::size_t moved = 0;             // of them renamed into their final places
};

// The selected entries' stored names (as text): one arena and where each starts.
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

void skip(Plan& plan, std::size_t index, const std::string& message)
{
    fail(message);
    plan.fates[index] = Fate::skipped;
}

// Entries that land on one name ignoring case: the host would keep one file of them (the last),
// or two that differ only in case, which the DOS view cannot tell apart. Found by sorting the names.
void findTwins(const PlannedNames& names, Plan& plan)
{
    const auto baseOf = [&](std::uint32_t i) { return archivers::baseName(nameOf(names, i)); };
    const std::vector<std::uint32_t> groups = archivers::groupsOf(
        names.starts.size(),
        [&](std::uint32_t a, std::uint32_t b) { return platform::lessIgnoringCase(baseOf(a), baseOf(b)); },
        [&](std::uint32_t a, std::uint32_t b) { return platform::equalIgnoringCase(baseOf(a), baseOf(b)); });
    std::vector<std::uint32_t> sizes(groups.size(), 0);
    for (const std::uint32_t group : groups)
        ++sizes[group];
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        if (sizes[groups[i]] > 1)
            plan.twins[i] = {groups[i], std::string(nameOf(names, i))};
    }
}

// Chooses the entries and where each goes; writes nothing. An entry that cannot be written where
// it would go is named and skipped; the others are still extracted. False only when the archive
// itself fails. A spec that matches nothing sets `unmatched`: the packet simply lacks that file.
bool planExtractions(Source& source, const ExtractionRequest& request, const std::string& archiveHost,
                     Plan& plan, bool& unmatched)
{
    std::vector<bool> specMatched(request.specs.size(), false);
    PlannedNames names;
    EntryFacts entry;
    std::string problem;
    const bool started = startWalk(source, problem);
    while (started && nextOfWalk(source, entry, problem)) {
        plan.selected.push_back(false);
        const std::string& stored = entry.name;
        const std::string_view name = stored;
        if (entry.kind == EntryKind::directory)
            continue;   // the files land flat, so there is nothing to make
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
        plan.selected.back() = true;
        names.starts.push_back(names.bytes.size());
        names.bytes += stored;
        plan.fates.push_back(Fate::planned);
        if (!platform::isPlainFileName(base)) {
            skip(plan, plan.fates.size() - 1, "skipping entry " + stored + ": no plain file can have that name here");
            addPath(plan.finalPaths, "");
            continue;
        }
        // A link would be written as a file holding its target, a device as nothing at all.
        if (entry.kind != EntryKind::file) {
            skip(plan, plan.fates.size() - 1, "skipping entry " + stored + ": " + notAFile(entry.kind));
            addPath(plan.finalPaths, "");
            continue;
        }
        if (entry.size > other::largestEntry) {
            skip(plan, plan.fates.size() - 1, "skipping entry " + stored + ": its " + std::to_string(entry.size)
                                                  + " bytes pass 2 GiB, more than any packet file holds");
            addPath(plan.finalPaths, "");
            continue;
        }
        // The stored base name, not the case the filespec was typed in, through the case rule of
        // hostPath: a file of that name in another case already there is the one replaced (or the
        // one that stops an entry without -o), so the directory never holds two names that differ
        // only in case. Zorvak asks for "messages.dat" and opens "...\messages.dat" by the same
        // rule, which finds the "MESSAGES.DAT" written here.
        addPath(plan.finalPaths, platform::hostPath(request.targetDir + std::string(base)));
    }
    if (!problem.empty()) {
        // A zip's directory was read whole a moment ago, and only a file changed since gets here;
        // the other formats are read for the first time.
        fail("cannot open archive " + request.archive + ": " + problem);
        return false;
    }
    findTwins(names, plan);
    // Named only when none matched: Zorvak asks for several files a packet may well lack, and a
    // packet that has any of them is no news.
    if (std::find(specMatched.begin(), specMatched.end(), true) == specMatched.end() && !request.specs.empty()) {
        std::string unmatchedSpecs;
        for (const std::string& spec : request.specs)
            unmatchedSpecs += (unmatchedSpecs.empty() ? "" : ", ") + spec;
        fail("no entry of " + request.archive + " matches " + unmatchedSpecs);
    }
    unmatched = std::find(specMatched.begin(), specMatched.end(), false) != specMatched.end();
    PathWalk finalPaths;
    for (std::size_t i = 0; i < plan.finalPaths.count; ++i) {
        const std::string& finalPath = nextPath(plan.finalPaths, finalPaths);
        if (plan.fates[i] != Fate::planned)
            continue;
        const std::string stored(nameOf(names, i));
        switch (platform::hostKind(finalPath)) {
        case platform::HostKind::missing:
            // A name no file can have (longer than the file system allows) would fail only at its rename.
            if (const HostError error = platform::checkHostName(finalPath); error != 0)
                skip(plan, i, "skipping entry " + stored + ": cannot write " + finalPath + ": "
                                  + platform::hostErrorText(error));
            break;
        case platform::HostKind::regularFile:
            // With -o the entry would take the archive's place, and the archive would be lost.
            if (platform::sameHostFile(finalPath, archiveHost))
                skip(plan, i, "skipping entry " + stored + ": it would replace " + request.archive);
            else if (!request.overwrite)
                skip(plan, i, "skipping entry " + stored + ": " + finalPath + " exists already (-o replaces it)");
            break;
        default:
            skip(plan, i, "skipping entry " + stored + ": " + finalPath + " exists and is not a file");
            break;
        }
    }
    return true;
}

// Reads the whole entry into a temporary file beside its final place; its size and CRC are
// checked as its data ends. On failure no temporary file is left and `tempPath` is empty.
bool extractToTemporary(Source& source, const std::string& targetHost, std::vector<char>& buffer,
                        std::string& tempPath, std::string& problem)
{
    platform::HostFile file;
    tempPath.clear();
    HostError error = platform::createTempFile(targetHost, file, tempPath);
    if (error != 0) {
        problem = "cannot create a file in " + targetHost + ": " + platform::hostErrorText(error);
        return false;
    }
    if (openData(source, problem)) {
        for (;;) {
            std::size_t got = 0;
            if (!readData(source, buffer.data(), buffer.size(), got, problem) || got == 0)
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
    zip::closeEntryData(source.zipData);
    error = platform::closeHostFile(file);
    if (problem.empty() && error != 0)
        problem = "writing " + tempPath + ": " + platform::hostErrorText(error);
    if (!problem.empty()) {
        platform::removeHostFile(tempPath);
        tempPath.clear();
        return false;
    }
    return true;
}

// The directory walked once more, each selected entry extracted as the walk reaches it; one that
// fails is named and skipped. False when the walk itself cannot go on or an interrupt came.
bool extractSelected(Source& source, const ExtractionRequest& request, const std::string& targetHost, Plan& plan)
{
    EntryFacts entry;
    std::string problem;
    if (!startWalk(source, problem)) {
        fail("cannot open archive " + request.archive + ": " + problem);
        return false;
    }
    std::vector<char> buffer(readChunk);
    std::unordered_map<std::uint32_t, std::uint32_t> keptOfTwins;   // the entry kept of each group
    // Up to the last selected entry only: the directory has been read whole twice already.
    for (std::size_t i = 0; plan.tempPaths.count < plan.fates.size() && i < plan.selected.size(); ++i) {
        if (!nextOfWalk(source, entry, problem)) {
            // Only a file changed since, or an entry whose damage stops the reader of a format
            // read front to back, gets here.
            fail("cannot open archive " + request.archive + ": "
                 + (problem.empty() ? "it has changed while it was read" : problem));
            return false;
        }
        if (!plan.selected[i])
            continue;
        const std::size_t at = plan.tempPaths.count;
        std::string tempPath;
        const auto twin = plan.twins.find(static_cast<std::uint32_t>(at));
        const auto kept = twin == plan.twins.end() ? keptOfTwins.end() : keptOfTwins.find(twin->second.group);
        if (plan.fates[at] == Fate::planned && kept != keptOfTwins.end()) {
            // The first of them is kept; the host would hold the others in its place, or beside it.
            skip(plan, at, "skipping entry " + twin->second.name + ": " + plan.twins.at(kept->second).name
                               + " has the same name but for case");
        } else if (plan.fates[at] == Fate::planned) {
            if (extractToTemporary(source, targetHost, buffer, tempPath, problem)) {
                plan.fates[at] = Fate::extracted;
                if (twin != plan.twins.end())
                    keptOfTwins[twin->second.group] = static_cast<std::uint32_t>(at);
            } else if (platform::pendingInterrupt() != 0) {
                addPath(plan.tempPaths, tempPath);
                return false;
            } else {
                skip(plan, at, "cannot extract " + entry.name + ": " + problem);
            }
        }
        addPath(plan.tempPaths, tempPath);
    }
    return true;
}

// Each verified entry takes its name; one whose rename fails is named and left out.
void moveIntoPlace(Plan& plan, bool overwrite)
{
    PathWalk tempPaths;
    PathWalk finalPaths;
    for (; plan.moved < plan.tempPaths.count; ++plan.moved) {
        const std::string& tempPath = nextPath(plan.tempPaths, tempPaths);
        const std::string& finalPath = nextPath(plan.finalPaths, finalPaths);
        if (plan.fates[plan.moved] != Fate::extracted)
            continue;
        // Without -o an existing name stays even if it appeared since the plan was made.
        const HostError error = platform::renameHostFile(tempPath, finalPath, overwrite);
        if (error != 0) {
            platform::removeHostFile(tempPath);
            skip(plan, plan.moved, "cannot write " + finalPath + ": " + platform::hostErrorText(error));
        }
    }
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
    Source source;
    std::string problem;
    if (!openSource(archiveHost, source, problem)) {
        fail("cannot open archive " + request.archive + ": " + problem);
        closeSource(source);
        return archivers::exitFailure;
    }
    Plan plan;
    bool unmatched = false;
    bool ok = planExtractions(source, request, archiveHost, plan, unmatched);
    // Every selected entry is read and checked before the first one takes its final name, so an
    // archive that fails as a whole, or an interrupt, leaves no file of this run behind.
    ok = ok && extractSelected(source, request, targetHost, plan);
    if (platform::pendingInterrupt() != 0) {
        fail("interrupted; nothing extracted");
        ok = false;
    }
    if (ok)
        moveIntoPlace(plan, request.overwrite);
    PathWalk tempPaths;
    for (std::size_t i = 0; i < plan.tempPaths.count; ++i) {
        const std::string& tempPath = nextPath(plan.tempPaths, tempPaths);
        if (i >= plan.moved && !tempPath.empty())
            platform::removeHostFile(tempPath);
    }
    closeSource(source);
    if (!ok || std::find(plan.fates.begin(), plan.fates.end(), Fate::skipped) != plan.fates.end())
        return archivers::exitFailure;
    return unmatched ? archivers::exitUnmatched : archivers::exitSuccess;
}

} // namespace archivers
