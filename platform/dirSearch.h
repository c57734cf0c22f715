// platform/dirSearch.h
// Directory search with DOS wildcards and attributes, and the attribute query of one path.
#pragma once

#include "text/boundedText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS attribute bits.
constexpr std::uint8_t attributeReadOnly = 0x01;
constexpr std::uint8_t attributeHidden = 0x02;   // on POSIX: a name beginning with "."
constexpr std::uint8_t attributeSystem = 0x04;
constexpr std::uint8_t attributeVolume = 0x08;
constexpr std::uint8_t attributeDirectory = 0x10;
constexpr std::uint8_t attributeArchive = 0x20;

// True when the name matches the DOS pattern: name and extension (split at the last ".") are
// matched separately ignoring ASCII case, "*" matches any run and "?" any one character; "*.*"
// matches every name. Used by the search and by the archivers for their file specs.
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// The state of one search. Entries are gathered at the first step, sorted by name ignoring ASCII
// case (byte order among names equal ignoring case), so a run is repeatable and a pattern's
// matches come in the order a user reads them whatever their case.
struct SearchRecord {
    text::ScratchText name;          // the found entry's name, without its directory
    std::uint8_t attributes = 0;     // the found entry's attributes
    std::vector<std::string> found;  // the matches not yet handed out, for the next steps
    std::size_t next = 0;
};

// Statuses: 0 an entry was found, 18 no more entries match, 3 the directory does not exist.
// The pattern's last component may hold wildcards; the directory part is mapped by hostPath.
// Regular files (read-only ones included) always qualify; hidden entries only with 0x02 in
// `attributes`, directories only with 0x10. Neither touches ioStatus.
std::uint16_t findFirst(const text::ScratchText& pattern, std::uint8_t attributes, SearchRecord& search);
std::uint16_t findNext(SearchRecord& search);

// The attributes of the entry at the path (wildcards match nothing). True when the entry exists.
bool queryAttributes(const text::ScratchText& path, std::uint8_t& attributes);

// True when both paths name one and the same existing file, however each is spelled or cased
// (a link to it included); false when either names nothing. Touches no status.
bool sameFile(const text::ScratchText& first, const text::ScratchText& second);

} // namespace platform
