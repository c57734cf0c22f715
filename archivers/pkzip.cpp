// archivers/pkzip.cpp
// pkzip.exe: creates or updates a zip archive from DOS file specs, entries under upper-case base names.
#include "archivers/archiverSupport.h"
#include "platform/dirSearch.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "text/boundedText.h"
#include "text/textUtilities.h"

#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zip.h>

namespace {

using archivers::reportFailure;
using platform::HostError;

constexpr const char* programName = "pkzip.exe";
// libzip's default for deflate is level 9, which takes nearly three times as long as zip -6
// on message text for a packet 1 to 2 percent smaller. Level 5 packs faster than zip -6 and
// stays within a few percent of its size on real packets.
constexpr zip_uint32_t deflateLevel = 5;

struct Request {
    bool move = false;
    std::string archive;
    std::vector<std::string> specs;
};

struct Source {
    std::string path;        // host path
    std::string entryName;   // the base name in upper case
};

void fail(const std::string& message)
{
    reportFailure(programName, message);
}

// libzip's message for one of its error codes.
std::string zipErrorText(int zipError)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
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

// The regular files that the specs match; hidden files are passed over, as a DOS search without
// the hidden attribute passes over them. Every problem is reported; any of them stops the run.
// The files gathered so far are found by id and by entry name, so a packet of many index files
// costs one look at the disk a file and no comparison of every pair.
bool gatherSources(const Request& request, const std::string& archiveHost, std::vector<Source>& sources)
{
    bool ok = true;
    const platform::HostStatus archive = platform::hostStatus(archiveHost);
    std::map<platform::HostFileId, std::size_t> byFile;
    std::unordered_map<std::string, std::size_t> byName;
    for (const std::string& spec : request.specs) {
        const std::size_t cut = spec.find_last_of("/\\");
        const std::string dosDirectory = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
        const std::string pattern = cut == std::string::npos ? spec : spec.substr(cut + 1);
        const std::string directory = archivers::hostDirectory(dosDirectory);
        std::vector<std::string> names;
        const HostError error = pattern.empty() ? 0 : platform::listDirectory(directory, names);
        bool matched = false;
        for (const std::string& name : names) {
            if (!platform::matchesDosPattern(pattern, name))
                continue;
            const std::string path = platform::joinHostPath(directory, name);
            const platform::HostStatus status = platform::hostStatus(path);
            if (status.kind != platform::HostKind::regularFile)
                continue;
            // An archive among its own sources would be packed into itself and, with -m, deleted.
            if (archive.kind != platform::HostKind::missing && status.id == archive.id)
                continue;
            matched = true;
            Source source{path, text::upperCase(text::ScratchText(name)).str()};
            // The sources gathered so far differ in file and in name, so each lookup finds one at most.
            const auto sameFile = byFile.find(status.id);
            const auto sameName = byName.find(source.entryName);
            bool known = sameFile != byFile.end();   // named by two specs: one entry
            if (sameName != byName.end() && !(known && sameFile->second == sameName->second)) {
                // One would replace the other in the archive, and -m would delete both.
                fail(sources[sameName->second].path + " and " + source.path + " would both be stored as "
                     + source.entryName);
                ok = false;
                known = true;
            }
            if (!known) {
                byFile.emplace(status.id, sources.size());
                byName.emplace(source.entryName, sources.size());
                sources.push_back(source);
            }
        }
        if (!matched) {
            fail("no file matches " + spec + (error != 0 ? ": " + platform::hostErrorText(error) : std::string()));
            ok = false;
        }
    }
    return ok;
}

// The entries of the archive as it was before this run, by name key. The sources differ in their
// upper-case names, so only these can hold a name that a source takes.
using OldEntries = std::unordered_map<std::string, std::vector<zip_uint64_t>>;

OldEntries oldEntries(zip_t* archive)
{
    OldEntries entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        if (const char* name = zip_get_name(archive, index, 0))
            entries[archivers::nameKey(name)].push_back(index);
    }
    return entries;
}

bool addSource(zip_t* archive, const OldEntries& old, const Source& source)
{
    // DOS names ignore case: an entry "control.dat" is the CONTROL.DAT being added, and keeping
    // both would extract two files onto one name.
    const auto same = old.find(source.entryName);
    if (same != old.end()) {
        for (const zip_uint64_t index : same->second) {
            const std::string name = zip_get_name(archive, index, 0);
            if (zip_delete(archive, index) != 0) {
                fail("cannot replace " + name + ": " + zip_strerror(archive));
                return false;
            }
        }
    }
    // The file is read when the archive is written; -1: up to its end.
    zip_source_t* data = zip_source_file(archive, source.path.c_str(), 0, -1);
    if (data == nullptr) {
        fail("cannot add " + source.path + ": " + zip_strerror(archive));
        return false;
    }
    const zip_int64_t added = zip_file_add(archive, source.entryName.c_str(), data, ZIP_FL_ENC_GUESS);
    if (added < 0) {
        fail("cannot add " + source.path + ": " + zip_strerror(archive));
        zip_source_free(data);
        return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, deflateLevel) != 0) {
        fail("cannot deflate " + source.path + ": " + zip_strerror(archive));
        return false;
    }
    return true;
}

// An interrupt is honoured up to the rename, while the old archive can still stay as it was.
bool interrupted(const std::string& archiveHost)
{
    if (platform::pendingInterrupt() == 0)
        return false;
    fail("interrupted; " + archiveHost + " left as it was");
    return true;
}

// libzip asks this between the blocks it writes, and on a true ends zip_close, removing its
// own temporary file.
int cancelWhenInterrupted(zip_t*, void*)
{
    return platform::pendingInterrupt() != 0 ? 1 : 0;
}

// Builds the new archive in a temporary file beside the old one and puts it in place only once it
// is complete and on the disk, so any failure leaves the old archive as it was. The old archive
// is copied rather than opened in place: libzip would rename its result over it unsynced.
// `tempPath` names the temporary file while there is one to clean up.
bool writeArchive(const std::string& archiveHost, bool exists, const std::vector<Source>& sources,
                  std::string& tempPath)
{
    const std::string directory = platform::hostDirectoryOf(archiveHost);
    platform::HostFile file;
    HostError error = platform::createTempFile(directory, file, tempPath);
    if (error != 0) {
        tempPath.clear();
        fail("cannot write in " + directory + ": " + platform::hostErrorText(error));
        return false;
    }
    if (exists)
        error = platform::copyIntoHostFile(archiveHost, file);
    const HostError closed = platform::closeHostFile(file);
    if (error != 0 || closed != 0) {
        fail("cannot copy " + archiveHost + ": " + platform::hostErrorText(error != 0 ? error : closed));
        return false;
    }
    if (interrupted(archiveHost))
        return false;

    int zipError = 0;
    zip_t* archive = zip_open(tempPath.c_str(), exists ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &zipError);
    if (archive == nullptr) {
        if (zipError == ZIP_ER_NOZIP)
            fail(archiveHost + " exists and is not a zip archive");
        else
            fail("cannot open " + archiveHost + ": " + zipErrorText(zipError));
        return false;
    }
    zip_register_cancel_callback_with_state(archive, cancelWhenInterrupted, nullptr, nullptr);
    const OldEntries old = oldEntries(archive);
    for (const Source& source : sources) {
        if (!addSource(archive, old, source)) {
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        if (!interrupted(archiveHost))
            fail("cannot write " + archiveHost + ": " + zip_strerror(archive));
        zip_discard(archive);
        return false;
    }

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
    std::vector<Source> sources;
    if (!gatherSources(request, archiveHost, sources))
        return archivers::exitFailure;
    std::string tempPath;
    if (!writeArchive(archiveHost, kind == platform::HostKind::regularFile, sources, tempPath)) {
        if (!tempPath.empty())
            platform::removeHostFile(tempPath);
        return archivers::exitFailure;
    }
    // Past the rename the new archive is in place: the packed files go as -m promises, and the
    // run ends as its work did.
    int result = archivers::exitSuccess;
    if (request.move) {
        for (const Source& source : sources) {
            const HostError error = platform::removeHostFile(source.path);
            if (error != 0) {
                fail("packed but cannot delete " + source.path + ": " + platform::hostErrorText(error));
                result = archivers::exitFailure;
            }
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Killed in the middle of its work, the program would leave its temporary files behind.
    platform::settleTimeZone();
    platform::holdInterrupts();
    try {
        Request request;
        if (!parseArguments(argc, argv, request))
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
