// platform/caseIndex.h
// The names of a directory folded to one case, so the case rule (caseRulePath, platform/caseIndex.cpp)
// reads a directory once, not for every new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// A set of names ignoring ASCII case, kept as hashes of the folded names: it tells for certain
// that no name equal to a given one ignoring case was added; a name it may hold (the same name,
// or one whose hash collides) is to be looked for in the directory itself. Eight bytes a name at
// most twice over, so the names of a directory of 65,536 index files take about a megabyte.
struct FoldedNames {
    std::vector<std::uint64_t> slots;   // open addressing; 0 marks an empty slot
    std::size_t count = 0;
};

void clearNames(FoldedNames& names);
void addName(FoldedNames& names, std::string_view name);
bool mayHoldName(const FoldedNames& names, std::string_view name);

} // namespace platform
