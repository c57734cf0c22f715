// archivers/extraction.cpp
// pkunzip.exe's work: extracts the entries that DOS file specs select from a zip archive into one directory.
#include "archivers/extraction.h"

#include "archivers/archiverSupport.h"
#include "archivers/zipReader.h"
#include "platform/dirSearch.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archivers {

namespace {

using platform::HostError;
namespace zip = archivers::zip;

constexpr const char* programName = "pkunzip.exe";
constexpr std::size_t readChunk = 65536;

// One selected entry: where its data comes from and where it goes (host paths).
struct Extraction {
    zip::Entry entry;
    std::string storedName;   // as text
    std::string finalPath;
    std::string tempPath;   // empty while there is no temporary file to clean up
};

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
// one is named with the first of its name: one line an entry, found by sorting the names' keys.
bool checkDistinctNames(const std::vector<Extraction>& plan)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i)
        keys.emplace_back(archivers::nameKey(archivers::baseName(plan[i].storedName)), i);
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::size_t, std::size_t>> clashes;   // (later, first) in plan order
    std::size_t first = 0;   // the earliest entry of the current key
    for (std::size_t at = 1; at < keys.size(); ++at) {
        if (keys[at].first != keys[first].first)
            first = at;
        else
            clashes.emplace_back(keys[at].second, keys[first].second);
    }
    std::sort(clashes.begin(), clashes.end());
    for (const auto& [later, earliest] : clashes) {
        fail("entries " + plan[earliest].storedName + " and " + plan[later].storedName + " would both be written as "
             + std::string(archivers::baseName(plan[later].storedName)));
    }
    return clashes.empty();
}

// Chooses the entries and where each goes; writes nothing. Every problem found is reported, so one
// run shows them all, and any of them stops the run before a file is touched. A spec that matches
// nothing is reported and sets `unmatched` only: the packet simply lacks that file, and the
// entries the other specs select are still extracted. Only the selected entries are kept.
bool planExtractions(zip::Archive& archive, const ExtractionRequest& request, const std::string& archiveHost,
                     std::vector<Extraction>& plan, bool& unmatched)
{
    bool ok = true;
    std::vector<bool> specMatched(request.specs.size(), false);
    zip::DirectoryCursor cursor;
    zip::startDirectory(archive, cursor);
    zip::Entry entry;
    std::string problem;
    while (zip::nextEntry(archive, cursor, entry, problem)) {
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
        Extraction extraction;
        extraction.entry = std::move(entry);
        extraction.storedName = stored;
        // The stored base name, not the case the filespec was typed in, through the case rule of
        // hostPath: a file of that name in another case already there is the one replaced (or the
        // one that stops a run without -o), so the directory never holds two names that differ
        // only in case. Zorvak asks for "messages.dat" and opens "...\messages.dat" by the same
        // rule, which finds the "MESSAGES.DAT" written here.
        extraction.finalPath = platform::hostPath(request.targetDir + std::string(base));
        plan.push_back(std::move(extraction));
    }
    if (!problem.empty()) {
        // checkDirectory read it whole a moment ago; only a file changed since gets here.
        fail("cannot open archive " + request.archive + ": " + problem);
        return false;
    }
    ok = checkDistinctNames(plan) && ok;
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
    for (const Extraction& extraction : plan) {
        switch (platform::hostKind(extraction.finalPath)) {
        case platform::HostKind::missing:
            // A name no file can have (longer than the file system allows) would fail at its
            // rename, after the entries before it had taken their places.
            if (const HostError error = platform::checkHostName(extraction.finalPath); error != 0) {
                fail("cannot write " + extraction.finalPath + ": " + platform::hostErrorText(error));
                ok = false;
            }
            break;
        case platform::HostKind::regularFile:
            // With -o the entry would take the archive's place, and the archive would be lost.
            if (platform::sameHostFile(extraction.finalPath, archiveHost)) {
                fail("refusing entry " + extraction.storedName + ": it would replace " + request.archive);
                ok = false;
            } else if (!request.overwrite) {
                fail(extraction.finalPath + " exists already (-o replaces it)");
                ok = false;
            }
            break;
        default:
            fail(extraction.finalPath + " exists and is not a file");
            ok = false;
            break;
        }
    }
    return ok;
}

// Reads the whole entry into a temporary file beside its final place; its size and CRC are
// checked as its data ends.
bool extractToTemporary(zip::Archive& archive, Extraction& extraction, const std::string& targetHost)
{
    platform::HostFile file;
    HostError error = platform::createTempFile(targetHost, file, extraction.tempPath);
    if (error != 0) {
        extraction.tempPath.clear();
        fail("cannot create a file in " + targetHost + ": " + platform::hostErrorText(error));
        return false;
    }
    std::string problem;
    zip::EntryData data;
    if (zip::openEntryData(archive, extraction.entry, zip::DataMode::decoded, data, problem)) {
        std::vector<char> buffer(readChunk);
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
                problem = "writing " + extraction.tempPath + ": " + platform::hostErrorText(error);
                break;
            }
        }
    }
    zip::closeEntryData(data);
    error = platform::closeHostFile(file);
    if (problem.empty() && error != 0)
        problem = "writing " + extraction.tempPath + ": " + platform::hostErrorText(error);
    if (!problem.empty()) {
        fail("cannot extract " + extraction.storedName + ": " + problem);
        return false;
    }
    return true;
}

bool moveIntoPlace(std::vector<Extraction>& plan, bool overwrite)
{
    for (Extraction& extraction : plan) {
        // Without -o an existing name stays even if it appeared since the plan was made.
        const HostError error = platform::renameHostFile(extraction.tempPath, extraction.finalPath, overwrite);
        if (error != 0) {
            fail("cannot write " + extraction.finalPath + ": " + platform::hostErrorText(error));
            return false;
        }
        extraction.tempPath.clear();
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
    std::vector<Extraction> plan;
    bool unmatched = false;
    bool ok = planExtractions(archive, request, archiveHost, plan, unmatched);
    // Every selected entry is read and checked before the first one takes its final name, so a bad
    // entry leaves no file of this run behind.
    for (std::size_t i = 0; ok && i < plan.size(); ++i)
        ok = extractToTemporary(archive, plan[i], targetHost);
    // An interrupt that came while the last entry was checked still leaves nothing behind.
    if (ok && platform::pendingInterrupt() != 0) {
        fail("interrupted; nothing extracted");
        ok = false;
    }
    ok = ok && moveIntoPlace(plan, request.overwrite);
    for (const Extraction& extraction : plan) {
        if (!extraction.tempPath.empty())
            platform::removeHostFile(extraction.tempPath);
    }
    zip::closeArchive(archive);
    return ok && !unmatched ? archivers::exitSuccess : archivers::exitFailure;
}

} // namespace archivers
