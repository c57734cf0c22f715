// extras/boardNumbers.cpp
// The conference numbers of several boards kept apart in one packet: plain functions over bytes.
#include "extras/boardNumbers.h"

#include <algorithm>
#include <cctype>

namespace extras {

namespace {

constexpr std::size_t conferenceCount = 65536;

// The line with the number that starts at `at` (after `prefix` and blanks) renumbered, when it
// is one; the digits run to a blank, a tab, a CR or the line's end.
std::string renumberLine(std::string_view line, std::size_t at, std::size_t board, const BoardMap& map)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9')
        ++end;
    std::uint16_t own = 0;
    const bool ended = end == line.size() || line[end] == ' ' || line[end] == '\t' || line[end] == '\r' || line[end] == '\n';
    if (!ended || !readNumber(line.substr(at, end - at), own))
        return std::string(line);
    const std::optional<std::uint16_t> merged = mergedNumber(map, board, own);
    if (!merged)
        return std::string(line);
    return std::string(line.substr(0, at)) + std::to_string(*merged) + std::string(line.substr(end));
}

// Each line of `text` (ended by LF), with the lines that begin with `prefix` renumbered.
std::string renumberLines(std::string_view text, std::string_view prefix, std::size_t board, const BoardMap& map)
{
    std::string result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (line.substr(0, prefix.size()) == prefix)
            result += renumberLine(line, prefix.size(), board, map);
        else
            result += line;
    }
    return result;
}

} // namespace

std::vector<MappedConference> numberConferences(const std::vector<std::vector<std::uint16_t>>& used)
{
    std::vector<MappedConference> numbered;
    std::vector<bool> taken(conferenceCount, false);
    for (std::size_t board = 0; board < used.size(); ++board) {
        std::vector<bool> own(conferenceCount, false);
        for (std::uint16_t number : used[board])
            own[number] = true;
        // Decided against what earlier boards took, not against this board's own keeps.
        std::vector<bool> keeps(used[board].size());
        for (std::size_t i = 0; i < used[board].size(); ++i)
            keeps[i] = !taken[used[board][i]];
        for (std::size_t i = 0; i < used[board].size(); ++i)
            if (keeps[i])
                taken[used[board][i]] = true;
        std::size_t lowest = 1;
        for (std::size_t i = 0; i < used[board].size(); ++i) {
            const std::uint16_t number = used[board][i];
            if (keeps[i]) {
                numbered.push_back(MappedConference{number, board, number});
                continue;
            }
            while (lowest < conferenceCount && (taken[lowest] || own[lowest]))
                ++lowest;
            // All 65,535 numbers taken cannot happen with fewer conferences than that; keep the
            // number rather than give none.
            const std::uint16_t given = lowest < conferenceCount ? static_cast<std::uint16_t>(lowest) : number;
            taken[given] = true;
            numbered.push_back(MappedConference{given, board, number});
        }
    }
    return numbered;
}

std::optional<std::uint16_t> mergedNumber(const BoardMap& map, std::size_t board, std::uint16_t own)
{
    const auto at = std::lower_bound(map.conferences.begin(), map.conferences.end(), std::make_pair(board, own),
                                     [](const MappedConference& c, const std::pair<std::size_t, std::uint16_t>& key) {
                                         return std::make_pair(c.board, c.ownNumber) < key;
                                     });
    if (at == map.conferences.end() || at->board != board || at->ownNumber != own)
        return std::nullopt;
    return at->number;
}

std::string renumberKeyedLine(std::string_view line, std::optional<std::size_t>& board,
                              const std::function<std::size_t(std::uint64_t)>& boardOfKey, const BoardMap& map)
{
    if (!line.empty() && line[0] == '[') {
        std::size_t end = 1;
        std::uint64_t key = 0;
        while (end < line.size() && end <= 16 && std::isxdigit(static_cast<unsigned char>(line[end])) != 0) {
            const char c = line[end];
            key = key * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            ++end;
        }
        if (end > 1 && end < line.size() && line[end] == ']') {
            board = boardOfKey(key);
            return std::string(line);
        }
    }
    constexpr std::string_view prefix = "Conference:";
    if (!board || line.substr(0, prefix.size()) != prefix)
        return std::string(line);
    return renumberLine(line, prefix.size(), *board, map);
}

std::string renumberAreaLines(std::string_view toReader, std::size_t board, const BoardMap& map)
{
    return renumberLines(toReader, "AREA ", board, map);
}

} // namespace extras
