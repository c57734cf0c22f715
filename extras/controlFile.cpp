// extras/controlFile.cpp
// CONTROL.DAT: the board's ID, its conference list, and that list completed for a merged packet.
#include "extras/controlFile.h"

#include "text/textUtilities.h"

#include <algorithm>

namespace extras {

namespace {

// Parses CONTROL.DAT into byte offsets and rebuilds it by splicing, so text outside the replaced
// or inserted spans is copied unchanged. parseControl does the reading for readControl,
// completeControl and boardsControl, and the last two cut the original bytes at the offsets it
// hands back. takeNames folds parsed lists, fed oldest first, into a table sorted by number, which
// both writers search by bisection. An unreadable list leaves the table alone and makes the
// writers return their input. The three constants count lines from 1, hence the "- 1" wherever
// they index.
constexpr std::size_t idLine = 5;
constexpr std::size_t userLine = 7;
constexpr std::size_t countLine = 11;

// Offsets into the parsed buffer rather than text, so a caller can copy what lies between two
// lines. They mean something only against the same bytes that were split.
struct Line {
    std::size_t start = 0;
    std::size_t length = 0;      // without the line end
    std::size_t endLength = 0;   // 0 for a last line without one
};

// The lines up to the first Ctrl-Z, as the platform's text files read them.
std::vector<Line> splitLines(std::string_view bytes, std::size_t wanted)
{
    std::vector<Line> lines;
    // find gives npos when there is no Ctrl-Z, and min turns that into the full size.
    const std::size_t textEnd = std::min(bytes.find('\x1A'), bytes.size());
    std::size_t at = 0;
    while (at < textEnd && lines.size() < wanted) {
        Line line;
        line.start = at;
        while (at < textEnd && bytes[at] != '\r' && bytes[at] != '\n')
            ++at;
        line.length = at - line.start;
        // CR LF is tested first, or the pair would count as two line ends and put an empty line
        // between, shifting every later line number.
        if (at < textEnd && bytes[at] == '\r' && at + 1 < textEnd && bytes[at + 1] == '\n')
            line.endLength = 2;
        else if (at < textEnd)
            line.endLength = 1;
        at += line.endLength;
        lines.push_back(line);
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view stripBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal digits alone, at most 65535.
bool readNumber(std::string_view text, std::uint16_t& number)
{
    text = stripBlanks(text);
    if (text.empty())
        return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so `value` is at most 65535 before the next step and 65535 * 10
        // + 9 fits 32 bits; a long run of digits cannot wrap round to a valid number.
        if (value > 65535)
            return false;
    }
    number = static_cast<std::uint16_t>(value);
    return true;
}

std::string_view lineText(std::string_view bytes, const Line& line)
{
    return bytes.substr(line.start, line.length);
}

// The list and where its lines lie; `lines` stays empty when it is not readable.
struct ParsedControl {
    ControlList list;
    std::vector<Line> lines;
};

ParsedControl parseControl(std::string_view bytes)
{
    ParsedControl parsed;
    if (bytes.size() > controlReadLimit)
        return parsed;
    std::vector<Line> lines = splitLines(bytes, countLine);
    if (lines.size() >= idLine) {
        const std::string_view id = lineText(bytes, lines[idLine - 1]);
        const std::size_t comma = id.find(',');
        if (comma != std::string_view::npos) {
            for (char c : stripBlanks(id.substr(comma + 1)))
                parsed.list.boardId += text::upperLetter(c);
        }
    }
    if (lines.size() >= userLine)
        parsed.list.userName = lineText(bytes, lines[userLine - 1]);
    std::uint16_t lastIndex = 0;
    if (lines.size() < countLine || !readNumber(lineText(bytes, lines[countLine - 1]), lastIndex))
        return parsed;
    const std::size_t wanted = countLine + 2 * (std::size_t{lastIndex} + 1);
    lines = splitLines(bytes, wanted);
    if (lines.size() < wanted)
        return parsed;
    for (std::size_t i = countLine; i < wanted; i += 2) {
        ListedConference conference;
        // A fresh result drops the conferences gathered so far, so an unreadable list is empty
        // rather than partial, while the ID and user name are kept.
        if (!readNumber(lineText(bytes, lines[i]), conference.number))
            return ParsedControl{ControlList{false, parsed.list.boardId, parsed.list.userName, {}}, {}};
        conference.nameLine = lineText(bytes, lines[i + 1]);
        parsed.list.conferences.push_back(conference);
    }
    parsed.list.readable = true;
    parsed.lines = std::move(lines);
    return parsed;
}

} // namespace

ControlList readControl(std::string_view bytes)
{
    return parseControl(bytes).list;
}

// `names` must come in ascending without repeats and leaves the same way. With 1 and 3 held and a
// list of 3, 2, 3, the result is 1, 2 and the list's second 3.
void takeNames(ConferenceNames& names, const ControlList& list)
{
    if (!list.readable)
        return;
    // Sorted, then merged: an insert for each would cost the square of a long list in descending order.
    const auto byNumber = [](const ListedConference& a, const ListedConference& b) { return a.number < b.number; };
    std::vector<ListedConference> taken = list.conferences;
    // The sort has to be stable: the duplicate test below takes the last of equal numbers to be
    // the later line in the file.
    std::stable_sort(taken.begin(), taken.end(), byNumber);
    ConferenceNames merged;
    merged.reserve(names.size() + taken.size());
    auto kept = names.begin();
    for (auto at = taken.begin(); at != taken.end(); ++at) {
        // Of a number listed twice, the later line's name, as a reader taking the file in order ends with.
        if (at + 1 != taken.end() && (at + 1)->number == at->number)
            continue;
        for (; kept != names.end() && kept->number < at->number; ++kept)
            merged.push_back(std::move(*kept));
        // The held entry is stepped over without being copied, which is how the new name replaces
        // it.
        if (kept != names.end() && kept->number == at->number)
            ++kept;
        merged.push_back(std::move(*at));
    }
    for (; kept != names.end(); ++kept)
        merged.push_back(std::move(*kept));
    names = std::move(merged);
}

std::string completeControl(std::string_view last, const ConferenceNames& earlier,
                            const std::vector<std::uint16_t>& indexed)
{
    const ParsedControl parsed = parseControl(last);
    if (!parsed.list.readable)
        return std::string(last);
    std::vector<std::uint16_t> listed;
    for (const ListedConference& conference : parsed.list.conferences)
        listed.push_back(conference.number);
    // The file may list its conferences in any order, but binary_search needs them ascending.
    std::sort(listed.begin(), listed.end());

    const Line& countText = parsed.lines[countLine - 1];
    const Line& lastName = parsed.lines.back();
    const std::string_view lineEnd =
        lastName.endLength != 0 ? last.substr(lastName.start + lastName.length, lastName.endLength)
                                : last.substr(countText.start + countText.length, countText.endLength);
    std::string added;
    std::size_t addedCount = 0;
    // `listed` is not updated as numbers are added, so a number repeated in `indexed` would be
    // added twice.
    for (std::uint16_t number : indexed) {
        if (std::binary_search(listed.begin(), listed.end(), number))
            continue;
        const auto name = std::lower_bound(earlier.begin(), earlier.end(), number,
                                           [](const ListedConference& c, std::uint16_t n) { return c.number < n; });
        const std::string nameLine =
            name != earlier.end() && name->number == number ? name->nameLine : std::to_string(number);
        // A last line without an end gets one before the lines that follow it, and keeps the
        // file's last line without one.
        if (lastName.endLength != 0)
            added += std::to_string(number) + std::string(lineEnd) + nameLine + std::string(lineEnd);
        else
            added += std::string(lineEnd) + std::to_string(number) + std::string(lineEnd) + nameLine;
        ++addedCount;
    }
    if (addedCount == 0)
        return std::string(last);

    std::uint16_t lastIndex = 0;
    // The result needs no check, since parseControl has already accepted this same line.
    readNumber(lineText(last, countText), lastIndex);
    // Just past the last listed name, so lines after the list, or a Ctrl-Z, stay behind the added
    // conferences.
    const std::size_t insertAt = lastName.start + lastName.length + lastName.endLength;
    std::string merged(last.substr(0, countText.start));
    merged += std::to_string(std::size_t{lastIndex} + addedCount);
    merged += last.substr(countText.start + countText.length, insertAt - countText.start - countText.length);
    merged += added;
    merged += last.substr(insertAt);
    return merged;
}

} // namespace extras

#include "extras/boardMap.h"

namespace extras {

// Only the lines around the list come from `last`; its own conferences are dropped and the map's
// take their place. `names` and `map.boards` are both indexed by a conference's board, so each
// needs an entry for every board the map mentions, and each table in `names` must be ascending for
// the search.
std::string boardsControl(std::string_view last, const BoardMap& map, const std::vector<ConferenceNames>& names,
                          std::string_view mergedId)
{
    const ParsedControl parsed = parseControl(last);
    // An empty map must stop here, as size() - 1 below would wrap round to a huge count.
    if (!parsed.list.readable || map.conferences.empty())
        return std::string(last);
    const Line& idText = parsed.lines[idLine - 1];
    const Line& countText = parsed.lines[countLine - 1];
    const std::string_view lineEnd = last.substr(countText.start + countText.length, countText.endLength);

    const std::string_view id = lineText(last, idText);
    const std::size_t comma = id.find(',');
    std::string control(last.substr(0, idText.start));
    // Text up to and including the first comma is kept: "123,OLD" becomes "123," plus the merged
    // ID, and a line "123" gains the comma.
    control += comma == std::string_view::npos ? std::string(id) + "," : std::string(id.substr(0, comma + 1));
    control += mergedId;
    control += last.substr(idText.start + idText.length, countText.start - idText.start - idText.length);
    control += std::to_string(map.conferences.size() - 1);
    control += lineEnd;
    for (const MappedConference& conference : map.conferences) {
        const ConferenceNames& boardNames = names[conference.board];
        // Names are filed under the board's own number, while the line written carries the merged
        // one.
        const auto name = std::lower_bound(boardNames.begin(), boardNames.end(), conference.ownNumber,
                                           [](const ListedConference& c, std::uint16_t n) { return c.number < n; });
        const std::string nameLine = name != boardNames.end() && name->number == conference.ownNumber
                                         ? name->nameLine
                                         : std::to_string(conference.ownNumber);
        control += std::to_string(conference.number) + std::string(lineEnd) + map.boards[conference.board].id + ": "
                   + nameLine + std::string(lineEnd);
    }
    const Line& lastName = parsed.lines.back();
    // Resumes after the old list's last name and its line end, which the loop has already supplied
    // for the new last entry.
    control += last.substr(lastName.start + lastName.length + lastName.endLength);
    return control;
}

} // namespace extras
