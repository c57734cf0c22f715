// extras/controlFile.h
// CONTROL.DAT: the board's ID, its conference list, and that list completed for a merged packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

// A larger CONTROL.DAT is not read as a conference list (one that lists all 65,536 conferences
// is far smaller) and is carried as it is.
constexpr std::size_t controlReadLimit = std::size_t{1} << 20;

struct ListedConference {
    std::uint16_t number;
    std::string nameLine;   // without its line end
};

// Lines end at CR LF, a lone CR or a lone LF; a Ctrl-Z ends the text. Line 5 holds the board's
// ID after its comma, line 11 the number of conferences minus one, and each conference follows as
// a line with its number (blanks around it allowed, at most 65535) and a line with its name.
struct ControlList {
    bool readable = false;   // line 11 and every conference line it claims are there and numbers
    std::string boardId;     // blanks stripped, upper case; empty when line 5 has no comma
    std::string userName;    // line 7 as it stands, whom the packet was made for; empty when absent
    std::vector<ListedConference> conferences;   // in the file's order
};

ControlList readControl(std::string_view bytes);

// The latest name line of each conference, ascending by number.
using ConferenceNames = std::vector<ListedConference>;

// The list's name lines replace those of the same numbers; nothing when it is not readable.
void takeNames(ConferenceNames& names, const ControlList& list);

// `last` with each conference of `indexed` (ascending, no repeats) that it does not list added
// after its last listed conference, as a number line and the name line `earlier` holds for it (the
// number itself when it holds none), each ended as that last name line is (by line 11's line end
// when the file stops without one), and line 11 raised by the number added. `last` as it is when
// it is not readable or lists every one of them.
std::string completeControl(std::string_view last, const ConferenceNames& earlier,
                            const std::vector<std::uint16_t>& indexed);

} // namespace extras

namespace extras {

struct BoardMap;

// CONTROL.DAT of a packet of several boards: `last`'s lines 1 to 10, line 5's BBS ID (after its
// comma; a comma added when it has none) replaced by `mergedId`; line 11 the map's conferences
// minus one; the map's conferences in its order, each as its merged number and ID + ": " + the
// name line `names` (one per board) holds for its own number, else that number; then the lines
// after `last`'s conference list. Line ends as line 11's. `last` as it is when it is not readable.
std::string boardsControl(std::string_view last, const BoardMap& map, const std::vector<ConferenceNames>& names,
                          std::string_view mergedId);

} // namespace extras
