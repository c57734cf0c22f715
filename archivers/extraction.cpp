// archivers/extraction.cpp
// pkunzip.exe's work: extracts the entries that DOS file specs select from a zip archive into one directory.
#include "archivers/extraction.h"

#include "archivers/archiverSupport.h"
#include "platform/dirSearch.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/paths.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

namespace archivers {

namespace {

using platform::HostError;

constexpr const char* programName = "pkunzip.exe";
constexpr std::size_t readChunk = 65536;

// One selected entry: where its data comes from and where it goes (host paths).
struct Extraction {
    zip_uint64_t index = 0;
    std::string storedName;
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

// Chooses the entries and where each goes; writes nothing. Every problem found is reported, so one
// run shows them all, and any of them stops the run before a file is touched. A spec that matches
// nothing is reported and sets `unmatched` only: the packet simply lacks that file, and the
// entries the other specs select are still extracted.
bool planExtractions(zip_t* archive, const ExtractionRequest& request, const std::string& archiveHost,
                     std::vector<Extraction>& plan, bool& unmatched)
{
    bool ok = true;
    std::vector<bool> specMatched(request.specs.size(), false);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* stored = zip_get_name(archive, index, 0);
        if (stored == nullptr) {
            fail("cannot read entry " + std::to_string(i + 1) + ": " + zip_strerror(archive));
            ok = false;
            continue;
        }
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
            fail("refusing entry " + std::string(name) + ": it names no file");
            ok = false;
            continue;
        }
        // Two entries landing on one name would leave whichever came last, without a word.
        for (const Extraction& earlier : plan) {
            if (archivers::sameNameIgnoringCase(archivers::baseName(earlier.storedName), base)) {
                fail("entries " + earlier.storedName + " and " + std::string(name) + " would both be written as "
                     + std::string(base));
                ok = false;
            }
        }
        Extraction extraction;
        extraction.index = index;
        extraction.storedName = name;
        // The stored base name, not the case the filespec was typed in, through the case rule of
        // hostPath: a file of that name in another case already there is the one replaced (or the
        // one that stops a run without -o), so the directory never holds two names that differ
        // only in case. Zorvak asks for "messages.dat" and opens "...\messages.dat" by the same
        // rule, which finds the "MESSAGES.DAT" written here.
        extraction.finalPath = platform::hostPath(request.targetDir + std::string(base));
        plan.push_back(extraction);
    }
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

// Reads the whole entry into a temporary file beside its final place. libzip compares the CRC
// when the data ends, so a mismatch shows as an error of the last read or of the close.
bool extractToTemporary(zip_t* archive, Extraction& extraction, const std::string& targetHost)
{
    platform::HostFile file;
    HostError error = platform::createTempFile(targetHost, file, extraction.tempPath);
    if (error != 0) {
        extraction.tempPath.clear();
        fail("cannot create a file in " + targetHost + ": " + platform::hostErrorText(error));
        return false;
    }
    std::string problem;
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_file_t* entry = zip_fopen_index(archive, extraction.index, 0);
    if (entry == nullptr || zip_stat_index(archive, extraction.index, 0, &stat) != 0) {
        problem = zip_strerror(archive);
    } else {
        std::vector<char> buffer(readChunk);
        const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0;
        zip_uint64_t total = 0;
        for (;;) {
            // At most one byte past the size the archive gives: that byte proves the data longer,
            // and a bomb's gigabytes never reach the disk.
            std::size_t wanted = buffer.size();
            if (sized && stat.size - total + 1 < wanted)
                wanted = static_cast<std::size_t>(stat.size - total + 1);
            const zip_int64_t got = zip_fread(entry, buffer.data(), wanted);
            if (got < 0) {
                problem = zip_file_strerror(entry);
                break;
            }
            if (got == 0)
                break;
            if (platform::pendingInterrupt() != 0) {
                problem = "interrupted";
                break;
            }
            total += static_cast<zip_uint64_t>(got);
            if (sized && total > stat.size) {
                problem = "its data is longer than its size";
                break;
            }
            error = platform::writeHostFile(file, buffer.data(), static_cast<std::size_t>(got));
            if (error != 0) {
                problem = "writing " + extraction.tempPath + ": " + platform::hostErrorText(error);
                break;
            }
        }
        if (problem.empty() && sized && total != stat.size)
            problem = "its data is shorter than its size";
    }
    if (entry != nullptr) {
        const int closed = zip_fclose(entry);
        if (problem.empty() && closed != 0)
            problem = archivers::zipErrorText(closed);
    }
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
    int zipError = 0;
    zip_t* archive = zip_open(archiveHost.c_str(), ZIP_RDONLY, &zipError);
    if (archive == nullptr) {
        fail("cannot open archive " + request.archive + ": " + archivers::zipErrorText(zipError));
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
    zip_discard(archive);   // opened read-only: nothing to write back
    return ok && !unmatched ? archivers::exitSuccess : archivers::exitFailure;
}

} // namespace archivers
