// fuzz/unzipFuzz.cpp
// Fuzz target: any bytes as the archive for pkunzip.exe's extraction into a scratch directory.
//
// Each input is extracted twice, as the merge run asks for it: every file with -o, then
// "messages.dat" and "control.dat" without -o into an emptied directory. Afterwards only the
// archive and the target directory may be in the scratch directory, the target directory may
// hold only regular files named as entries are (no link, no directory, no temporary file left
// behind by a failure), a successful run must have written something for each spec, and the
// archive must be unchanged. A run that fails only because a spec matches no file entry still
// extracts what the other specs select; any other failure leaves nothing.
#include "archivers/archiverSupport.h"
#include "archivers/extraction.h"
#include "archivers/zipReader.h"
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

std::vector<std::string> checkTarget(bool succeeded, const std::set<std::string>& entries, bool mayLeaveMatches)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fuzz::scratchRoot))
        require(entry.path() == archivePath || entry.path() == targetDir, "a file appeared outside the target directory");
    for (const auto& entry : fs::directory_iterator(targetDir)) {
        require(entry.is_regular_file() && !entry.is_symlink(), "the extraction made something other than a file");
        const std::string name = entry.path().filename().string();
        // A temporary file left behind by a failure would show here too.
        require(entries.count(name) == 1, "a file that is no entry's base name was written");
        names.push_back(name);
    }
    if (!succeeded && !mayLeaveMatches)
        require(names.empty(), "a failed extraction left a file of its own behind");
    return names;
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
    fuzz::writeFile(archivePath, data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    archivers::ExtractionRequest everything;
    everything.overwrite = true;
    everything.archive = archivePath.string();
    everything.targetDir = targetDir.string() + "/";
    const bool allDone = archivers::extractArchive(everything) == archivers::exitSuccess;
    std::set<std::string> fileNames;
    const std::set<std::string> entries = entryNames(&fileNames);
    checkTarget(allDone, entries, false);
    fuzz::emptyDirectory(targetDir);

    archivers::ExtractionRequest selected = everything;
    selected.overwrite = false;
    selected.specs = {"messages.dat", "control.dat"};
    selected.targetDir = targetDir.string() + "\\";
    const bool selectedDone = archivers::extractArchive(selected) == archivers::exitSuccess;
    const bool unmatched = someSpecUnmatched(selected.specs, fileNames);
    const std::vector<std::string> names = checkTarget(selectedDone, entries, unmatched);
    require(!(selectedDone && unmatched), "a spec that matches no entry passed for success");
    if (selectedDone || unmatched) {
        bool messages = false;
        bool control = false;
        for (const std::string& name : names) {
            messages = messages || archivers::sameNameIgnoringCase(name, "MESSAGES.DAT");
            control = control || archivers::sameNameIgnoringCase(name, "CONTROL.DAT");
            require(archivers::sameNameIgnoringCase(name, "MESSAGES.DAT")
                        || archivers::sameNameIgnoringCase(name, "CONTROL.DAT"),
                    "a file that no spec selects was extracted");
        }
        if (selectedDone)
            require(messages && control, "a successful extraction lacks a selected file");
    }
    fuzz::emptyDirectory(targetDir);
    require(fuzz::readFile(archivePath) == bytes, "the extraction changed the archive");
    return 0;
}
