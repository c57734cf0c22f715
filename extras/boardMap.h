// extras/boardMap.h
// ZORVAK.MAP, which tells the boards of a merged packet apart, and a DOOR.ID's control name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

// The control name of a board whose packets' DOOR.ID gave none.
inline constexpr std::string_view noControlName = "-";

struct MappedBoard {
    std::string id;            // upper case
    std::string controlName;   // noControlName when unknown
};

struct MappedConference {
    std::uint16_t number;      // in the merged packet
    std::size_t board;         // index into BoardMap::boards
    std::uint16_t ownNumber;   // on its board
};

// CR LF lines: "BOARD " + ID + " " + control name for each board, each followed by its
// conferences, "CONF " + number + " " + ID + " " + own number.
struct BoardMap {
    std::vector<MappedBoard> boards;
    std::vector<MappedConference> conferences;
};

std::string writeBoardMap(const BoardMap& map);

// Reads what writeBoardMap writes (a lone LF ends a line too). False, with `fault` saying which
// line and why, when a line is neither, a CONF line names a board no BOARD line before it names,
// or a number is given twice (a merged number, or a board's own number, or a board).
bool readBoardMap(std::string_view bytes, BoardMap& map, std::string& fault);

// True when the ID can name a file of its own: 1 to 8 letters, digits, "-" or "_".
bool isPlainBoardId(std::string_view id);

// The value of DOOR.ID's CONTROLNAME line (the key ignoring case, blanks around "=" and the value
// dropped); empty when it has none.
std::string controlNameOf(std::string_view doorId);

// A conference number as ZORVAK.MAP, HEADERS.DAT and TOREADER.EXT write it: one to five decimal
// digits, at most 65535, nothing else.
bool readNumber(std::string_view text, std::uint16_t& number);

} // namespace extras
