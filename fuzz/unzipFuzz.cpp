// fuzz/unzipFuzz.cpp
// Fuzz target: any bytes as the archive for pkunzip.exe's extraction into a scratch directory.
//
// Each input is extracted twice, as the merge run asks for it: every file with -o, then
// "messages.dat" and "control.dat" without -o into an emptied directory. Afterwards only the
// archive and the target directory may be in the scratch directory, the target directory may
// hold only regular files named as entries are (no link, no directory, no temporary file left
// behind by a failure), no two of them differing only in case, and the archive must be unchanged.
// An archive that fails as a whole (no archive, a malformed directory, entries that overlap)
// leaves nothing; exit code 0 means every spec's file is there, 11 that a spec matched no file
// entry and every spec that did has its file there.
#include "archivers/archiverSupport.h"
#include "archivers/extraction.h"
#include "archivers/otherArchives.h"
#include "archivers/zipReader.h"
#include "fuzz/extractedFiles.h"
#include "fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::require;
namespace fs = fuzz::fs;

fs::path archivePath;
fs::path targetDir;

// The base names of the archive's entries as the zip reader names them, and of its file entries
// (not folders) alone; none when it is no archive or its directory is malformed. (libzip is no
// judge here: among several end records it may take an earlier, empty one that another reader
// and this one pass over.)
std::set<std::string> entryNames(std::set<std::string>* fileNames = nullptr)
{
    std::set<std::string> names;
    archivers::zip::Archive archive;
    std::string problem;
    if (!archivers::zip::openArchive(archivePath.string(), archive, problem))
        return names;
    archivers::zip::DirectoryCursor cursor;
    archivers::zip::startDirectory(archive, cursor);
    archivers::zip::Entry entry;
    std::set<std::string> files;
    while (archivers::zip::nextEntry(archive, cursor, entry, problem)) {
        const std::string name = archivers::zip::entryText(entry);
        names.insert(std::string(archivers::baseName(name)));
        if (!name.empty() && name.back() != '/')
            files.insert(std::string(archivers::baseName(name)));
    }
    archivers::zip::closeArchive(archive);
    if (!problem.empty())
        return {};
    if (fileNames != nullptr)
        *fileNames = files;
    return names;
}

// Whether some spec names no file entry at all (the specs here hold no wildcards).
bool someSpecUnmatched(const std::vector<std::string>& specs, const std::set<std::string>& fileNames)
{
    for (const std::string& spec : specs) {
        bool matched = false;
        for (const std::string& name : fileNames)
            matched = matched || archivers::sameNameIgnoringCase(name, spec);
        if (!matched)
            return true;
    }
    return false;
}

// Whether the archive opens and its entries lie apart, as pkunzip.exe checks before it writes.
bool soundAsAWhole()
{
    archivers::zip::Archive archive;
    std::string problem;
    const bool sound = archivers::zip::openArchive(archivePath.string(), archive, problem)
                       && archivers::zip::checkSeparateEntries(archive, problem);
    archivers::zip::closeArchive(archive);
    return sound;
}

std::vector<std::string> checkTarget(bool sound, const std::set<std::string>& entries)
{
    const std::vector<std::string> names = fuzz::extractedFiles(archivePath, targetDir, entries);
    if (!sound)
        require(names.empty(), "an archive refused as a whole left a file behind");
    return names;
}

bool hasFile(const std::vector<std::string>& names, const std::string& wanted)
{
    for (const std::string& name : names)
        if (archivers::sameNameIgnoringCase(name, wanted))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path& root = fuzz::makeScratch();
    archivePath = root / "PACKET.QWK";
    targetDir = root / "out";
    fs::create_directory(targetDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Bytes that begin with another format's mark are that format's archive to pkunzip.exe,
    // whatever zip lies behind them: fuzz_other takes those.
    if (archivers::other::formatOf(data, size) != nullptr)
        return 0;
    fuzz::writeFile(archivePath, data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    archivers::ExtractionRequest everything;
    everything.overwrite = true;
    everything.archive = archivePath.string();
    everything.targetDir = targetDir.string() + "/";
    const int allCode = archivers::extractArchive(everything);
    require(allCode == archivers::exitSuccess || allCode == archivers::exitFailure, "an exit code of no meaning");
    const bool sound = soundAsAWhole();
    std::set<std::string> fileNames;
    const std::set<std::string> entries = entryNames(&fileNames);
    const std::vector<std::string> all = checkTarget(sound, entries);
    if (allCode == archivers::exitSuccess) {
        for (const std::string& name : fileNames)
            require(hasFile(all, name), "a successful extraction lacks an entry's file");
    }
    fuzz::emptyDirectory(targetDir);

    archivers::ExtractionRequest selected = everything;
    selected.overwrite = false;
    selected.specs = {"messages.dat", "control.dat"};
    selected.targetDir = targetDir.string() + "\\";
    const int selectedCode = archivers::extractArchive(selected);
    const bool unmatched = someSpecUnmatched(selected.specs, fileNames);
    const std::vector<std::string> names = checkTarget(sound, entries);
    require(!(selectedCode == archivers::exitSuccess && unmatched), "a spec that matches no entry passed for success");
    require(!(selectedCode == archivers::exitUnmatched && (!unmatched || !sound)),
            "exit code 11 without a spec that matches nothing");
    for (const std::string& name : names)
        require(hasFile({"MESSAGES.DAT", "CONTROL.DAT"}, name), "a file that no spec selects was extracted");
    if (selectedCode == archivers::exitSuccess || selectedCode == archivers::exitUnmatched) {
        for (const std::string& spec : selected.specs)
            require(!someSpecUnmatched({spec}, fileNames) == hasFile(names, spec),
                    "a spec's match was not extracted, or an unmatched one was");
    }
    fuzz::emptyDirectory(targetDir);
    require(fuzz::readFile(archivePath) == bytes, "the extraction changed the archive");
    return 0;
}
