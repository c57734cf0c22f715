// fuzz/otherFuzz.cpp
// Fuzz target: any bytes behind the first bytes of a format pkunzip.exe reads through libarchive.
//
// The input's first byte chooses the format whose mark is put in front of the rest (none when
// the input already begins with one, as its seeds do), so every input reaches libarchive's
// reader of one format. Each input is extracted twice, as the merge run asks for it: every file
// with -o, then "messages.dat" and "control.dat" without -o into an emptied directory.
// Afterwards only the archive and the target directory may be in the scratch directory, the
// target directory may hold only regular files named as entries are (no link, no folder, no
// temporary file left behind by a failure), no two of them differing only in case, the second
// run only the two selected, and the archive must be unchanged.
#include "archivers/archiverSupport.h"
#include "archivers/extraction.h"
#include "archivers/otherArchives.h"
#include "fuzz/extractedFiles.h"
#include "fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

using fuzz::require;
namespace fs = fuzz::fs;

fs::path archivePath;
fs::path targetDir;

// The marks formatOf knows; tar's stands at 257, behind a header's name and fields.
const std::string marks[] = {
    std::string("7z\xBC\xAF\x27\x1C", 6), std::string("Rar!\x1A\x07\x01\x00", 8), std::string("Rar!\x1A\x07\x00", 7),
    std::string("MSCF\0\0\0\0", 8),        std::string("\x1F\x8B", 2),              std::string("BZh", 3),
    std::string("\xFD" "7zXZ\0", 6),       std::string("\0\0-lh5-", 7),
};

std::string withMark(std::string_view input)
{
    const auto* head = reinterpret_cast<const unsigned char*>(input.data());
    if (archivers::other::formatOf(head, input.size()) != nullptr || input.empty())
        return std::string(input);
    const std::size_t choice = static_cast<unsigned char>(input[0]) % (std::size(marks) + 1);
    const std::string rest(input.substr(1));
    if (choice == std::size(marks)) {
        std::string tar = rest;
        if (tar.size() < 512)
            tar.resize(512, '\0');
        tar.replace(257, 6, std::string("ustar\0", 6));
        return tar;
    }
    std::string bytes = marks[choice] + rest;
    if (choice == std::size(marks) - 1) {
        bytes[0] = rest.empty() ? '\x20' : rest[0];   // an LHA header's size and checksum bytes
        bytes[1] = rest.size() < 2 ? '\0' : rest[1];
    }
    return bytes;
}

// The base names of the archive's entries as libarchive names them, as far as it reads them.
std::set<std::string> entryNames(const std::string& bytes)
{
    std::set<std::string> names;
    const char* format =
        archivers::other::formatOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    archivers::other::Archive archive;
    archivers::other::Entry entry;
    std::string problem;
    if (format != nullptr && archivers::other::openArchive(archivePath.string(), format, archive, problem)) {
        while (archivers::other::nextEntry(archive, entry, problem))
            names.insert(std::string(archivers::baseName(entry.name)));
    }
    archivers::other::closeArchive(archive);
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
    const std::string bytes = withMark(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::writeFile(archivePath, bytes.data(), bytes.size());

    archivers::ExtractionRequest everything;
    everything.overwrite = true;
    everything.archive = archivePath.string();
    everything.targetDir = targetDir.string() + "/";
    const int allCode = archivers::extractArchive(everything);
    require(allCode == archivers::exitSuccess || allCode == archivers::exitFailure, "an exit code of no meaning");
    const std::set<std::string> entries = entryNames(bytes);
    fuzz::extractedFiles(archivePath, targetDir, entries);
    fuzz::emptyDirectory(targetDir);

    archivers::ExtractionRequest selected = everything;
    selected.overwrite = false;
    selected.specs = {"messages.dat", "control.dat"};
    selected.targetDir = targetDir.string() + "\\";
    const int selectedCode = archivers::extractArchive(selected);
    require(selectedCode == archivers::exitSuccess || selectedCode == archivers::exitFailure
                || selectedCode == archivers::exitUnmatched,
            "an exit code of no meaning");
    for (const std::string& name : fuzz::extractedFiles(archivePath, targetDir, entries))
        require(archivers::sameNameIgnoringCase(name, "MESSAGES.DAT") || archivers::sameNameIgnoringCase(name, "CONTROL.DAT"),
                "a file that no spec selects was extracted");
    fuzz::emptyDirectory(targetDir);
    require(fuzz::readFile(archivePath) == bytes, "the extraction changed the archive");
    return 0;
}
