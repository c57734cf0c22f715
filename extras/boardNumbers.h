// extras/boardNumbers.h
// The conference numbers of several boards kept apart in one packet: plain functions over bytes.
#pragma once

#include "extras/boardMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

// `used` holds each board's conferences (those its packets list or hold a message in), in the
// boards' order, ascending without repeats. The first board keeps its numbers. For each later
// board, a conference whose number no earlier board's conference holds keeps it; then each of its
// others, ascending, gets the lowest number from 1 up that is not taken and that the board does
// not use itself. Handed back board by board, ascending by own number.
std::vector<MappedConference> numberConferences(const std::vector<std::vector<std::uint16_t>>& used);

// The conference's number in the merged packet; nothing when the map does not give it. The map's
// conferences must be board by board, ascending by own number.
std::optional<std::uint16_t> mergedNumber(const BoardMap& map, std::size_t board, std::uint16_t own);

// One line (its LF included) of a merged HEADERS.DAT or VOTING.DAT, the lines fed in order: a
// key line ("[" and hexadecimal digits and "]") sets `board` to the board `boardOfKey` names for
// its key; a "Conference:" line whose value is a number gets that board's merged number. Every
// other line, and every line before the first key line, as it is.
std::string renumberKeyedLine(std::string_view line, std::optional<std::size_t>& board,
                              const std::function<std::size_t(std::uint64_t)>& boardOfKey, const BoardMap& map);

// TOREADER.EXT of a packet of `board` with the number of each "AREA n ..." line given its merged
// number; every other byte as it is.
std::string renumberAreaLines(std::string_view toReader, std::size_t board, const BoardMap& map);

} // namespace extras
