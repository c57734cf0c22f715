// fuzz/extractedFiles.h
// What an extraction by pkunzip.exe left in the scratch directory, checked the same for every format.
#pragma once

#include "archivers/archiverSupport.h"
#include "fuzz/fuzzSupport.h"

#include <set>
#include <string>
#include <vector>

namespace fuzz {

// The names of the files an extraction wrote into `targetDir`. Beside it only the archive may be
// in the scratch directory, and in it only regular files named as entries are (no link, no
// folder, no temporary file left behind by a failure), no two of them differing only in case.
inline std::vector<std::string> extractedFiles(const fs::path& archivePath, const fs::path& targetDir,
                                               const std::set<std::string>& entries)
{
    for (const auto& entry : fs::directory_iterator(scratchRoot))
        require(entry.path() == archivePath || entry.path() == targetDir, "a file appeared outside the target directory");
    std::vector<std::string> names;
    std::set<std::string> keys;
    for (const auto& entry : fs::directory_iterator(targetDir)) {
        require(entry.is_regular_file() && !entry.is_symlink(), "the extraction made something other than a file");
        const std::string name = entry.path().filename().string();
        // A temporary file left behind by a failure would show here too.
        require(entries.count(name) == 1, "a file that is no entry's base name was written");
        require(keys.insert(archivers::nameKey(name)).second, "two files differ only in case");
        names.push_back(name);
    }
    return names;
}

} // namespace fuzz
