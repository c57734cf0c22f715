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
// it, through a temporary file renamed into place once its data and CRC are verified; a run that
// fails leaves no file of its own behind. Each problem is one line on standard error. A spec that
// matches nothing does not stop the others' entries from being extracted. Returns exitSuccess only
// when every spec matched and every match was extracted, else exitFailure.
int extractArchive(const ExtractionRequest& request);

} // namespace archivers
