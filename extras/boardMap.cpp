// extras/boardMap.cpp
// ZORVAK.MAP, which tells the boards of a merged packet apart, and a DOOR.ID's control name.
#include "extras/boardMap.h"

#include "text/textUtilities.h"

#include <algorithm>

namespace extras {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks go from both ends but a CR only from the back, so a line cut off at its LF also loses the
// CR of a CR LF pair. The result is a view into the caller's text and must not outlive it.
std::string_view stripBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The next word up to a blank; `text` moves past it and the blanks after it.
std::string_view takeWord(std::string_view& text)
{
    // The text has to start on a word, since a leading blank would give an empty one. At the end
    // of a line the word is empty too, which readBoardMap takes for a missing field.
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return word;
}

} // namespace

bool readNumber(std::string_view text, std::uint16_t& number)
{
    // Five digits keep the value at 99999 or below, so the 32-bit sum cannot overflow and the last
    // test only has to catch 65536 and up. Leading zeros count as digits: "00042" gives 42,
    // "000042" is refused. On false, `number` keeps what it held.
    if (text.empty() || text.size() > 5)
        return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535)
        return false;
    number = static_cast<std::uint16_t>(value);
    return true;
}


std::string writeBoardMap(const BoardMap& map)
{
    std::string bytes;
    // Going board by board puts each BOARD line before its CONF lines, as readBoardMap demands.
    // Merged conference 1007 that is number 7 on board ABC becomes "CONF 1007 ABC 7".
    for (std::size_t board = 0; board < map.boards.size(); ++board) {
        bytes += "BOARD " + map.boards[board].id + " " + map.boards[board].controlName + "\r\n";
        for (const MappedConference& conference : map.conferences)
            if (conference.board == board)
                bytes += "CONF " + std::to_string(conference.number) + " " + map.boards[board].id + " "
                         + std::to_string(conference.ownNumber) + "\r\n";
    }
    return bytes;
}

bool readBoardMap(std::string_view bytes, BoardMap& map, std::string& fault)
{
    // Emptied first, so nothing of an earlier map stays. On false the map still holds the lines
    // accepted before the bad one; empty input gives true and a map without boards.
    map = BoardMap();
    std::size_t lineNumber = 0;
    std::vector<bool> mergedTaken(65536, false);
    std::vector<std::vector<bool>> ownTaken;
    while (!bytes.empty()) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n');
        std::string_view line = stripBlanks(bytes.substr(0, end));
        // A last line without LF uses up all that remains, so the loop ends there.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        const auto bad = [&](std::string_view why) {
            fault = "line " + std::to_string(lineNumber) + " " + std::string(why);
            return false;
        };
        const std::string_view kind = takeWord(line);
        if (kind == "BOARD") {
            const std::string_view id = takeWord(line);
            if (id.empty() || line.empty())
                return bad("is not a BOARD line");
            for (const MappedBoard& board : map.boards)
                if (board.id == id)
                    return bad("names board " + std::string(id) + " again");
            // Whatever follows the ID is the control name, inner blanks included.
            map.boards.push_back(MappedBoard{std::string(id), std::string(line)});
            // Grows in step with map.boards, so a board's index there also finds its set of own
            // numbers.
            ownTaken.emplace_back(65536, false);
            continue;
        }
        if (kind != "CONF")
            return bad("is neither a BOARD nor a CONF line");
        MappedConference conference{};
        const std::string_view number = takeWord(line);
        const std::string_view id = takeWord(line);
        const std::string_view own = takeWord(line);
        // The line must be used up by now: a fourth word after CONF makes it bad.
        if (!readNumber(number, conference.number) || !readNumber(own, conference.ownNumber) || !line.empty())
            return bad("is not a CONF line");
        const auto board = std::find_if(map.boards.begin(), map.boards.end(),
                                        [&](const MappedBoard& b) { return b.id == id; });
        if (board == map.boards.end())
            return bad("names board " + std::string(id) + ", which no BOARD line before it names");
        conference.board = static_cast<std::size_t>(board - map.boards.begin());
        if (mergedTaken[conference.number])
            return bad("gives conference " + std::to_string(conference.number) + " again");
        if (ownTaken[conference.board][conference.ownNumber])
            return bad("gives conference " + std::to_string(conference.ownNumber) + " of " + std::string(id) + " again");
        mergedTaken[conference.number] = true;
        ownTaken[conference.board][conference.ownNumber] = true;
        map.conferences.push_back(conference);
    }
    return true;
}

bool isPlainBoardId(std::string_view id)
{
    if (id.empty() || id.size() > 8)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string controlNameOf(std::string_view doorId)
{
    // Character 1A hex ends a DOS text, and what lies behind it is ignored. Without one, find
    // gives npos and min picks the whole size.
    const std::size_t textEnd = std::min(doorId.find('\x1A'), doorId.size());
    doorId = doorId.substr(0, textEnd);
    while (!doorId.empty()) {
        // CR and LF each end a line, so a CR LF pair leaves an empty line that has no "=" and is
        // passed over. The first CONTROLNAME line decides, even when its value is empty.
        std::size_t end = doorId.find_first_of("\r\n");
        const std::string_view line = doorId.substr(0, end);
        doorId.remove_prefix(end == std::string_view::npos ? doorId.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && text::upperCased(stripBlanks(line.substr(0, equals))) == "CONTROLNAME")
            return std::string(stripBlanks(line.substr(equals + 1)));
    }
    return std::string();
}

} // namespace extras
