// archivers/extraction.h
// pkunzip.exe's work, callable on its own: the selected entries of a zip archive into one directory.
#pragma once

#include <string>
#include <vector>

namespace archivers {

struct ExtractionRequest {
    bool overwrite = false;
    std::string archive;
    std::vector<std::string> specs;   // none: every file
    std::string targetDir;            // as written, final separator included; empty: the current directory
};

// Every selected entry goes into the target directory under its base name only, nothing outside
// it, through a temporary file renamed into place once its data and CRC are verified. An archive
// that fails as a whole (unreadable, not a regular file, a malformed directory, entries that
// overlap) or an interrupt leaves no file of this run behind. An entry that cannot be extracted
// (damaged, an unknown method, a name no file can have, the twin but for case of one extracted
// before it, a write that fails) is named in one line on standard error and skipped; the others
// are still extracted. Returns exitSuccess when every spec matched and every match was extracted,
// exitUnmatched when every match was extracted but a spec matched nothing, else exitFailure.
int extractArchive(const ExtractionRequest& request);

} // namespace archivers
