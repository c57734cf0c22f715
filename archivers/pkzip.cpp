// archivers/pkzip.cpp
// pkzip.exe: creates or updates a zip archive from DOS file specs, entries under upper-case base names.
#include "archivers/archiverSupport.h"
#include "archivers/zipReader.h"
#include "archivers/zipWriter.h"
#include "platform/asciiCase.h"
#include "platform/dirSearch.h"
#include "platform/environment.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/parameters.h"
#include "platform/paths.h"
#include "platform/processors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

using archivers::reportFailure;
using platform::HostError;

constexpr const char* programName = "pkzip.exe";
constexpr std::uint32_t none = 0xFFFFFFFF;
// Past this, more threads gain little on one file and cost memory (a zlib state and two chunks each).
constexpr unsigned maxThreads = 16;
constexpr const char* threadsVariable = "ZORVAK_PKZIP_THREADS";

struct Request {
    bool move = false;
    unsigned threads = 1;
    std::string archive;
    std::vector<std::string> specs;
};

// The files to pack, in the order they are packed. A packet may hold 65,536 index files, so a
// source is two numbers and its name lies in one arena, ended by a NUL.
struct Source {
    std::uint32_t nameAt = 0;      // in Sources::names
    std::uint32_t directory = 0;   // in Sources::directories
};

struct Sources {
    std::vector<std::string> directories;   // host paths, one a spec
    std::string names;
    std::vector<Source> list;
};

std::string_view nameOf(const Sources& sources, std::uint32_t nameAt)
{
    return std::string_view(sources.names.data() + nameAt);
}

std::string pathOf(const Sources& sources, const Source& source)
{
    return platform::joinHostPath(sources.directories[source.directory], std::string(nameOf(sources, source.nameAt)));
}

void fail(const std::string& message)
{
    reportFailure(programName, message);
}

bool parseArguments(int argc, char** argv, Request& request)
{
    const std::string usage = "usage: pkzip.exe [-m] archive filespec ...";
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string_view option = argv[next];
        // DOS programs take their option letters in either case.
        if (option == "-m" || option == "-M") {
            request.move = true;
        } else {
            fail("unknown option " + std::string(option) + "; " + usage);
            return false;
        }
    }
    if (argc - next < 2) {
        fail("an archive and at least one filespec are needed; " + usage);
        return false;
    }
    request.archive = argv[next++];
    request.specs.assign(argv + next, argv + argc);
    return true;
}

// The threads that deflate a large file: the processors the program may use, at most 16, or as
// many as ZORVAK_PKZIP_THREADS says (which the tests set); the bytes are the same either way.
bool chooseThreads(Request& request)
{
    const std::string value = platform::environmentValue(text::ScratchText(threadsVariable));
    if (value.empty()) {
        request.threads = std::min(platform::usableProcessors(), maxThreads);
        return true;
    }
    unsigned threads = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || threads > maxThreads) {
            threads = 0;
            break;
        }
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    if (threads < 1 || threads > maxThreads) {
        fail(std::string(threadsVariable) + " must be a number from 1 to " + std::to_string(maxThreads) + ", not "
             + value);
        return false;
    }
    request.threads = threads;
    return true;
}

// The names of one directory that a pattern matches, added to the arena as they are read.
struct Matches {
    std::string_view pattern;
    std::string* names;
    std::vector<std::uint32_t> found;
};

void takeMatch(void* context, std::string_view name)
{
    Matches& matches = *static_cast<Matches*>(context);
    if (!platform::matchesDosPattern(matches.pattern, name))
        return;
    matches.found.push_back(static_cast<std::uint32_t>(matches.names->size()));
    matches.names->append(name);
    matches.names->push_back('\0');
}

// A regular file that a spec matched, with the groups of the files it shares its file and its
// name with: a group a number, so the decisions below are lookups, not comparisons of every pair.
struct Candidate {
    platform::HostFileId id;
    std::uint32_t nameAt = 0;
    std::uint32_t directory = 0;
};

struct SpecMatches {
    std::size_t end = 0;   // its candidates end here
    HostError error = 0;   // of its directory's listing
};

// The regular files that the specs match, in the order of the specs and by name within each;
// hidden files are passed over, as a DOS search without the hidden attribute passes over them.
// Every problem is reported; any of them stops the run.
bool gatherSources(const Request& request, const std::string& archiveHost, Sources& sources)
{
    const platform::HostStatus archive = platform::hostStatus(archiveHost);
    std::vector<Candidate> candidates;
    std::vector<SpecMatches> specs;
    Matches matches{{}, &sources.names, {}};
    std::string path;
    for (const std::string& spec : request.specs) {
        const std::size_t cut = spec.find_last_of("/\\");
        const std::string dosDirectory = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
        matches.pattern = cut == std::string::npos ? std::string_view(spec) : std::string_view(spec).substr(cut + 1);
        const std::uint32_t directory = static_cast<std::uint32_t>(sources.directories.size());
        sources.directories.push_back(archivers::hostDirectory(dosDirectory));
        matches.found.clear();
        SpecMatches specMatches;
        if (!matches.pattern.empty())
            specMatches.error = platform::walkDirectory(sources.directories.back(), takeMatch, &matches);
        std::sort(matches.found.begin(), matches.found.end(), [&](std::uint32_t a, std::uint32_t b) {
            return nameOf(sources, a) < nameOf(sources, b);
        });
        candidates.reserve(candidates.size() + matches.found.size());
        for (const std::uint32_t nameAt : matches.found) {
            path = platform::joinHostPath(sources.directories.back(), std::string(nameOf(sources, nameAt)));
            const platform::HostStatus status = platform::hostStatus(path);
            if (status.kind != platform::HostKind::regularFile)
                continue;
            // An archive among its own sources would be packed into itself and, with -m, deleted.
            if (archive.kind != platform::HostKind::missing && status.id == archive.id)
                continue;
            candidates.push_back({status.id, nameAt, directory});
        }
        specMatches.end = candidates.size();
        specs.push_back(specMatches);
    }
    std::vector<std::uint32_t>().swap(matches.found);
    sources.names.shrink_to_fit();

    // A file that two specs reach (or a hard link to it) is one source; two files that would be
    // stored under one name stop the run, as one would replace the other and -m delete both.
    const std::size_t count = candidates.size();
    const std::vector<std::uint32_t> fileGroup = archivers::groupsOf(
        count, [&](std::uint32_t a, std::uint32_t b) { return candidates[a].id < candidates[b].id; },
        [&](std::uint32_t a, std::uint32_t b) { return candidates[a].id == candidates[b].id; });
    const std::vector<std::uint32_t> nameGroup = archivers::groupsOf(
        count,
        [&](std::uint32_t a, std::uint32_t b) {
            return platform::lessIgnoringCase(nameOf(sources, candidates[a].nameAt), nameOf(sources, candidates[b].nameAt));
        },
        [&](std::uint32_t a, std::uint32_t b) {
            return platform::equalIgnoringCase(nameOf(sources, candidates[a].nameAt),
                                               nameOf(sources, candidates[b].nameAt));
        });
    // The source each group holds so far: the sources differ in file and in name, so one at most.
    std::vector<std::uint32_t> fileTaken(count, none);
    std::vector<std::uint32_t> nameTaken(count, none);
    const auto candidatePath = [&](std::uint32_t i) {
        return platform::joinHostPath(sources.directories[candidates[i].directory],
                                      std::string(nameOf(sources, candidates[i].nameAt)));
    };
    sources.list.reserve(count);
    bool ok = true;
    std::size_t begin = 0;
    for (std::size_t s = 0; s < specs.size(); ++s) {
        for (std::uint32_t i = static_cast<std::uint32_t>(begin); i < specs[s].end; ++i) {
            const std::uint32_t sameFile = fileTaken[fileGroup[i]];
            const std::uint32_t sameName = nameTaken[nameGroup[i]];
            if (sameName != none && sameName != sameFile) {
                fail(candidatePath(sameName) + " and " + candidatePath(i) + " would both be stored as "
                     + archivers::nameKey(nameOf(sources, candidates[i].nameAt)));
                ok = false;
            } else if (sameFile == none) {
                fileTaken[fileGroup[i]] = i;
                nameTaken[nameGroup[i]] = i;
                sources.list.push_back({candidates[i].nameAt, candidates[i].directory});
            }
        }
        if (specs[s].end == begin) {
            const HostError error = specs[s].error;
            fail("no file matches " + request.specs[s]
                 + (error != 0 ? ": " + platform::hostErrorText(error) : std::string()));
            ok = false;
        }
        begin = specs[s].end;
    }
    return ok;
}

// The sources by their names ignoring case, so an old entry finds the one that replaces it.
std::vector<std::uint32_t> byName(const Sources& sources)
{
    std::vector<std::uint32_t> order(sources.list.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return platform::lessIgnoringCase(nameOf(sources, sources.list[a].nameAt), nameOf(sources, sources.list[b].nameAt));
    });
    return order;
}

bool takenBySource(const Sources& sources, const std::vector<std::uint32_t>& order, std::string_view name)
{
    const auto found = std::lower_bound(order.begin(), order.end(), name, [&](std::uint32_t a, std::string_view key) {
        return platform::lessIgnoringCase(nameOf(sources, sources.list[a].nameAt), key)
               && !platform::equalIgnoringCase(nameOf(sources, sources.list[a].nameAt), key);
    });
    return found != order.end() && platform::equalIgnoringCase(nameOf(sources, sources.list[*found].nameAt), name);
}

// An interrupt is honoured up to the rename, while the old archive can still stay as it was.
bool interrupted(const std::string& archiveHost)
{
    if (platform::pendingInterrupt() == 0)
        return false;
    fail("interrupted; " + archiveHost + " left as it was");
    return true;
}

bool failWith(const archivers::ZipWriter& writer, const std::string& archiveHost)
{
    if (!writer.interrupted || !interrupted(archiveHost))
        fail(writer.problem);
    return false;
}

// The old archive's entries that no source replaces, copied as they are stored. DOS names
// ignore case: an entry "control.dat" is the CONTROL.DAT being added, and keeping both would
// extract two files onto one name.
bool copyKeptEntries(archivers::ZipWriter& writer, archivers::zip::Archive& old, const Sources& sources,
                     const std::string& archiveHost)
{
    const std::vector<std::uint32_t> order = byName(sources);
    archivers::zip::DirectoryCursor cursor;
    archivers::zip::startDirectory(old, cursor);
    archivers::zip::Entry entry;
    std::string problem;
    while (archivers::zip::nextEntry(old, cursor, entry, problem)) {
        if (takenBySource(sources, order, archivers::zip::entryText(entry)))
            continue;
        if (!archivers::copyEntry(writer, old, entry))
            return failWith(writer, archiveHost);
    }
    if (!problem.empty()) {
        fail("cannot read " + archiveHost + ": " + problem);
        return false;
    }
    return true;
}

// What the central directory will take: 46 bytes and the name a new entry, and what the old
// archive's takes (an upper bound for the entries kept of it).
std::size_t centralBytes(const Sources& sources, const archivers::zip::Archive* old)
{
    std::size_t bytes = old != nullptr ? static_cast<std::size_t>(old->directorySize) : 0;
    for (const Source& source : sources.list)
        bytes += archivers::zip::centralHeaderSize + nameOf(sources, source.nameAt).size();
    return bytes;
}

// The sources in turn, for the writer.
struct SourceCursor {
    const Sources* sources;
    std::size_t next = 0;
};

bool nextSource(void* context, std::string& path, std::string& entryName)
{
    SourceCursor& cursor = *static_cast<SourceCursor*>(context);
    if (cursor.next == cursor.sources->list.size())
        return false;
    const Source& source = cursor.sources->list[cursor.next++];
    path = pathOf(*cursor.sources, source);
    entryName = archivers::nameKey(nameOf(*cursor.sources, source.nameAt));
    return true;
}

// Writes the new archive into `file`: the old one's entries that stay, then the sources.
bool packInto(platform::HostFile file, const std::string& archiveHost, archivers::zip::Archive* old,
              const Sources& sources, unsigned threads)
{
    archivers::ZipWriter writer;
    writer.threads = threads;
    bool ok = archivers::startZip(writer, file, archiveHost, centralBytes(sources, old));
    if (!ok)
        fail(writer.problem);
    if (ok && old != nullptr) {
        writer.comment = old->comment;   // a board's notice in a packet stays
        ok = copyKeptEntries(writer, *old, sources, archiveHost);
    }
    SourceCursor cursor{&sources};
    ok = ok && (archivers::addFiles(writer, nextSource, &cursor) || failWith(writer, archiveHost));
    ok = ok && (archivers::finishZip(writer) || failWith(writer, archiveHost));
    archivers::endZipWriter(writer);
    return ok;
}

// Builds the new archive in a temporary file beside the old one and puts it in place only once it
// is complete and on the disk, so any failure leaves the old archive as it was. `tempPath` names
// the temporary file while there is one to clean up.
bool writeArchive(const std::string& archiveHost, bool exists, const Sources& sources, unsigned threads,
                  std::string& tempPath)
{
    archivers::zip::Archive old;
    if (exists) {
        std::string problem;
        if (!archivers::zip::openArchive(archiveHost, old, problem)) {
            if (problem == "not a zip archive")
                fail(archiveHost + " exists and is not a zip archive");
            else
                fail("cannot open " + archiveHost + ": " + problem);
            return false;
        }
    }
    const std::string directory = platform::hostDirectoryOf(archiveHost);
    platform::HostFile file;
    HostError error = platform::createTempFile(directory, file, tempPath);
    if (error != 0) {
        tempPath.clear();
        archivers::zip::closeArchive(old);
        fail("cannot write in " + directory + ": " + platform::hostErrorText(error));
        return false;
    }
    if (exists)
        error = platform::copyHostPermissions(archiveHost, file);
    bool ok = error == 0;
    if (!ok)
        fail("cannot write " + archiveHost + ": " + platform::hostErrorText(error));
    ok = ok && !interrupted(archiveHost) && packInto(file, archiveHost, exists ? &old : nullptr, sources, threads);
    archivers::zip::closeArchive(old);
    error = platform::closeHostFile(file);
    if (ok && error != 0) {
        fail("cannot write " + archiveHost + ": " + platform::hostErrorText(error));
        ok = false;
    }
    if (!ok)
        return false;

    error = platform::syncHostFile(tempPath);
    if (error == 0 && interrupted(archiveHost))
        return false;
    if (error == 0)
        error = platform::renameHostFile(tempPath, archiveHost, true);
    if (error != 0) {
        fail("cannot write " + archiveHost + ": " + platform::hostErrorText(error));
        return false;
    }
    tempPath.clear();
    // Until the directory entry is on the disk too, a crash could bring back the old archive, and
    // the files that -m deletes would be gone from both.
    error = platform::syncHostDirectory(directory);
    if (error != 0) {
        fail("cannot sync " + directory + ": " + platform::hostErrorText(error));
        return false;
    }
    return true;
}

int pack(const Request& request)
{
    const std::string archiveHost = platform::hostPath(request.archive);
    const platform::HostKind kind = platform::hostKind(archiveHost);
    if (kind != platform::HostKind::missing && kind != platform::HostKind::regularFile) {
        fail(archiveHost + " exists and is not a file");
        return archivers::exitFailure;
    }
    Sources sources;
    if (!gatherSources(request, archiveHost, sources))
        return archivers::exitFailure;
    std::string tempPath;
    if (!writeArchive(archiveHost, kind == platform::HostKind::regularFile, sources, request.threads, tempPath)) {
        if (!tempPath.empty())
            platform::removeHostFile(tempPath);
        return archivers::exitFailure;
    }
    // Past the rename the new archive is in place: the packed files go as -m promises, and the
    // run ends as its work did.
    int result = archivers::exitSuccess;
    if (request.move) {
        for (const Source& source : sources.list) {
            const std::string path = pathOf(sources, source);
            const HostError error = platform::removeHostFile(path);
            if (error != 0) {
                fail("packed but cannot delete " + path + ": " + platform::hostErrorText(error));
                result = archivers::exitFailure;
            }
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    platform::takeHostArguments(argc, argv);
    // Killed in the middle of its work, the program would leave its temporary files behind.
    platform::settleTimeZone();
    platform::holdInterrupts();
    try {
        Request request;
        if (!parseArguments(argc, argv, request) || !chooseThreads(request))
            return archivers::exitUsage;
        const int result = pack(request);
        // Cleaned up: the parent may learn that an interrupt ended the run.
        if (result != archivers::exitSuccess)
            platform::endByInterrupt();
        return result;
    } catch (const std::exception& problem) {
        // Out of memory: say so rather than abort, and leave no temporary file behind.
        return archivers::failByException(programName, problem);
    }
}
